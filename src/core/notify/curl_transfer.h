#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>

typedef void CURL;
struct curl_slist;

namespace scopera {

// One libcurl transfer with what every transfer of the notifications shares: no signals (it
// runs on a thread of its own), time limits, the peer's certificate and name checked (against
// `caFile` when one is given, else the system's authorities), an end when `stop` is set, and
// the lines the server answered, kept for the operator (what the station wrote is not kept: it
// holds the login).
class TCurlTransfer {
 public:
  TCurlTransfer(const QString& caFile, const std::atomic<bool>& stop);
  ~TCurlTransfer();
  TCurlTransfer(const TCurlTransfer&) = delete;
  TCurlTransfer& operator=(const TCurlTransfer&) = delete;

  CURL* Handle() const { return curl_; }
  // The request's body, read by libcurl as it goes.
  void SetUpload(QByteArray body);
  // A list handed to libcurl and freed with the transfer.
  curl_slist* List(const QStringList& items);

  int Perform();  // the CURLcode
  long ResponseCode() const;
  const QStringList& ServerLines() const { return lines_; }
  const QByteArray& Received() const { return received_; }
  QString ErrorText() const;  // libcurl's own words for the last failure

 private:
  static size_t Read(char* buffer, size_t size, size_t count, void* self);
  static size_t Write(char* data, size_t size, size_t count, void* self);
  static int Debug(CURL*, int type, char* data, size_t size, void* self);
  static int Progress(void* self, long long, long long, long long, long long);

  CURL* curl_;
  const std::atomic<bool>& stop_;
  QByteArray caFile_;
  QByteArray upload_;
  qsizetype uploaded_ = 0;
  QByteArray received_;
  QStringList lines_;
  QByteArray partial_;  // a server line not yet ended
  std::vector<curl_slist*> lists_;
  char error_[256] = {};
};

// What a failed transfer means, in plain Polish: a wrong login, an untrusted certificate, a
// server that cannot be found or reached or does not answer.
QString PlainCurlError(int code, const QString& server);

}  // namespace scopera
