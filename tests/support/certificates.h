#pragma once

#include <QString>

namespace scopera::testing {

// A CA of the test's own (folder/ca.crt, ca.key) and a server certificate it signs for
// 127.0.0.1 and localhost (server.crt, server.key), made by openssl with EC keys, quick to make.
// False, with `error` set, when openssl failed.
bool MakeCertificates(const QString& folder, QString* error);

}  // namespace scopera::testing
