/*
 * Runs the openssl program three times: for a self-signed CA, for the server's key and request,
 * and for signing that request with the CA's key, which needs the files of both earlier runs. The
 * && chain stops at the first run that fails, so `error` holds that run's output.
 */
#include "certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace scopera::testing {

namespace {
bool Run(const QStringList& arguments, QString* error) {
  QProcess process;
  // What openssl writes to its error output is merged into the standard output, so readAll finds
  // the reason there.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start("openssl", arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) {
    if (error) *error = "openssl: " + QString::fromLocal8Bit(process.readAll());
    return false;
  }
  return true;
}
}  // namespace

bool MakeCertificates(const QString& folder, QString* error) {
  QDir().mkpath(folder);
  const QString d = folder + "/";
  const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  QFile ext(d + "server.ext");
  if (!ext.open(QIODevice::WriteOnly)) return false;
  // These names enter the certificate at the signing step, through -extfile, and not through the
  // request.
  ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
  ext.close();
  return Run(QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", d + "ca.key", "-out", d + "ca.crt", "-days", "2", "-subj",
                             "/CN=Scopera Test CA"},
             error) &&
         Run(QStringList{"req"} + ec +
                 QStringList{"-keyout", d + "server.key", "-out", d + "server.csr", "-subj",
                             "/CN=127.0.0.1"},
             error) &&
         Run({"x509", "-req", "-in", d + "server.csr", "-CA", d + "ca.crt", "-CAkey", d + "ca.key",
              "-CAcreateserial", "-out", d + "server.crt", "-days", "2", "-extfile",
              d + "server.ext"},
             error);
}

}  // namespace scopera::testing
