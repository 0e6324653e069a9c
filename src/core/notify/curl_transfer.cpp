/*
 * Sets up a libcurl handle, runs it and collects what came back. The constructor sets the shared
 * options and registers static callbacks that get the object back through their user pointer. The
 * caller adds its own options through Handle(), then calls Perform, and reads the response code,
 * body, server lines and error text afterwards. While Perform blocks, libcurl calls Read, Write,
 * Debug and Progress, which work on the object's buffers and on the caller's stop flag.
 * PlainCurlError turns the resulting code into a sentence for the operator.
 */
#include "notify/curl_transfer.h"

#include <curl/curl.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace scopera {

namespace {
// These are long because curl_easy_setopt is variadic and reads a long for such options; an int
// would not be converted.
constexpr long kConnectLimitMs = 15000;
constexpr long kTransferLimitMs = 60000;
constexpr int kKeptLines = 20;

std::once_flag curlReady;
}  // namespace

// The stop flag is held by reference, so it must outlive the transfer.
TCurlTransfer::TCurlTransfer(const QString& caFile, const std::atomic<bool>& stop)
    : stop_(stop), caFile_(QFile::encodeName(caFile)) {
  // Before the first handle, on whichever thread comes first; curl_global_init is not safe to
  // run twice at once.
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  curl_ = curl_easy_init();
  // Without a handle the object still exists: Perform answers CURLE_FAILED_INIT and ResponseCode
  // 0.
  if (!curl_) return;
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, kConnectLimitMs);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, kTransferLimitMs);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.isEmpty()) curl_easy_setopt(curl_, CURLOPT_CAINFO, caFile_.constData());
  // libcurl keeps this pointer and the `this` pointers below, so the object must stay in place
  // while the handle lives; copying is deleted for that reason too.
  curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &TCurlTransfer::Write);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(curl_, CURLOPT_VERBOSE, 1L);  // the debug callback sees the server's lines
  curl_easy_setopt(curl_, CURLOPT_DEBUGFUNCTION, &TCurlTransfer::Debug);
  curl_easy_setopt(curl_, CURLOPT_DEBUGDATA, this);
  // The progress callback is off by default in libcurl, and without it the stop flag would not be
  // looked at.
  curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TCurlTransfer::Progress);
  curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
}

TCurlTransfer::~TCurlTransfer() {
  // The handle goes first, because it may still point to the lists: libcurl does not copy them.
  if (curl_) curl_easy_cleanup(curl_);
  for (curl_slist* list : lists_) curl_slist_free_all(list);
}

// Only the source of the body is set here; upload mode is left to the caller. The body is kept in
// the object because Read copies from it piece by piece during Perform.
void TCurlTransfer::SetUpload(QByteArray body) {
  upload_ = std::move(body);
  uploaded_ = 0;
  curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &TCurlTransfer::Read);
  curl_easy_setopt(curl_, CURLOPT_READDATA, this);
}

curl_slist* TCurlTransfer::List(const QStringList& items) {
  curl_slist* list = nullptr;
  // curl_slist_append copies the string, so the temporary UTF-8 bytes may go at once.
  for (const QString& item : items) list = curl_slist_append(list, item.toUtf8().constData());
  lists_.push_back(list);
  return list;
}

int TCurlTransfer::Perform() {
  if (!curl_) return CURLE_FAILED_INIT;
  // Clears the message of an earlier run, which ErrorText would otherwise still show if this one
  // leaves none. Received bytes and server lines are not cleared.
  error_[0] = 0;
  return curl_easy_perform(curl_);
}

long TCurlTransfer::ResponseCode() const {
  long code = 0;
  if (curl_) curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

QString TCurlTransfer::ErrorText() const {
  return QString::fromUtf8(error_).trimmed();
}

size_t TCurlTransfer::Read(char* buffer, size_t size, size_t count, void* self) {
  auto* t = static_cast<TCurlTransfer*>(self);
  // Gives at most what is left of the body. Once all of it is sent this is 0, which tells libcurl
  // that the body has ended.
  const qsizetype n =
      std::min<qsizetype>(qsizetype(size * count), t->upload_.size() - t->uploaded_);
  std::memcpy(buffer, t->upload_.constData() + t->uploaded_, size_t(n));
  t->uploaded_ += n;
  return size_t(n);
}

size_t TCurlTransfer::Write(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<TCurlTransfer*>(self);
  // A reply body is kept only as far as a message to the operator needs.
  if (t->received_.size() < 4096) t->received_.append(data, qsizetype(size * count));
  // The full count is reported even for bytes that were dropped: a smaller number would make
  // libcurl abort with a write error. The limit is tested before appending, so the last piece kept
  // may go past 4096.
  return size * count;
}

int TCurlTransfer::Debug(CURL*, int type, char* data, size_t size, void* self) {
  // Only lines from the server pass; outgoing headers, which may hold the login, stop here.
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<TCurlTransfer*>(self);
  // A piece need not end at a line end, so the rest waits in partial_ for the next call. When a
  // 21st line arrives the oldest is dropped.
  t->partial_.append(data, qsizetype(size));
  qsizetype end;
  while ((end = t->partial_.indexOf('\n')) >= 0) {
    const QString line = QString::fromUtf8(t->partial_.left(end)).trimmed();
    t->partial_.remove(0, end + 1);
    if (line.isEmpty()) continue;
    t->lines_.append(line);
    if (t->lines_.size() > kKeptLines) t->lines_.removeFirst();
  }
  return 0;
}

// A nonzero result makes libcurl end the transfer with CURLE_ABORTED_BY_CALLBACK, which
// PlainCurlError reports as the station shutting down.
int TCurlTransfer::Progress(void* self, long long, long long, long long, long long) {
  return static_cast<TCurlTransfer*>(self)->stop_.load() ? 1 : 0;
}

QString PlainCurlError(int code, const QString& server) {
  switch (code) {
    case CURLE_OK:
      return QString();
    case CURLE_LOGIN_DENIED:
      return QString::fromUtf8("Serwer %1 odrzucił użytkownika lub hasło.").arg(server);
    case CURLE_PEER_FAILED_VERIFICATION:
      return QString::fromUtf8(
                 "Certyfikat serwera %1 nie jest zaufany (wystawca nieznany, "
                 "certyfikat wygasł albo wystawiony na inną nazwę).")
          .arg(server);
    case CURLE_SSL_CACERT_BADFILE:
      return QString::fromUtf8("Nie można odczytać pliku CA.");
    case CURLE_SSL_CONNECT_ERROR:
      return QString::fromUtf8(
                 "Nie udało się nawiązać połączenia szyfrowanego z %1 (czy "
                 "wybrany rodzaj szyfrowania pasuje do portu?).")
          .arg(server);
    case CURLE_USE_SSL_FAILED:
      return QString::fromUtf8("Serwer %1 nie oferuje szyfrowania STARTTLS.").arg(server);
    case CURLE_COULDNT_RESOLVE_HOST:
      return QString::fromUtf8("Nie znaleziono serwera %1 (błędna nazwa albo brak DNS).")
          .arg(server);
    case CURLE_COULDNT_CONNECT:
      return QString::fromUtf8(
                 "Serwer %1 nie przyjmuje połączeń (wyłączony, zły port albo "
                 "zapora).")
          .arg(server);
    case CURLE_OPERATION_TIMEDOUT:
      return QString::fromUtf8("Serwer %1 nie odpowiada.").arg(server);
    case CURLE_ABORTED_BY_CALLBACK:
      return QString::fromUtf8("Przerwane: stacja kończy pracę.");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return QString::fromUtf8("Połączenie z serwerem %1 zostało przerwane.").arg(server);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return QString::fromUtf8("Błędny adres serwera.");
    default:
      break;
  }
  // Codes without a sentence of their own get libcurl's wording. Both values go into one arg()
  // call, so a % sequence in the server name is not taken for a place to fill.
  return QString::fromUtf8("Błąd połączenia z %1: %2")
      .arg(server, QString::fromUtf8(curl_easy_strerror(CURLcode(code))));
}

}  // namespace scopera
