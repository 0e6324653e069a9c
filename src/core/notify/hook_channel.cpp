/*
 * Sends one notification as an HTTP POST, in plain text with a title header or as JSON, depending
 * on the recipient. Send checks the address and token, builds headers and body, runs a
 * TCurlTransfer and turns the outcome into a result: Answer holds the technical reply and Plain a
 * sentence for the operator. A failed transfer is explained by PlainCurlError, a refusal by the
 * server through PlainStatus.
 */
#include "notify/hook_channel.h"

#include <curl/curl.h>

#include <QJsonDocument>
#include <QUrl>

#include "notify/curl_transfer.h"
#include "notify/mail_channel.h"
#include "notify/notify_text.h"

namespace scopera {

namespace {
// Called only for a status outside 200-299. Single codes are tested before the ranges, and
// whatever matches none, such as 400, gets the general sentence at the end.
QString PlainStatus(long status, const QString& server) {
  if (status == 401 || status == 403)
    return QString::fromUtf8("Serwer %1 odmówił dostępu: sprawdź token.").arg(server);
  if (status == 404) return QString::fromUtf8("Serwer %1 nie zna tego adresu URL.").arg(server);
  if (status == 413)
    return QString::fromUtf8("Serwer %1 nie przyjmuje tak długiej wiadomości.").arg(server);
  if (status == 429)
    return QString::fromUtf8("Serwer %1 ogranicza liczbę wiadomości; spróbuje później.")
        .arg(server);
  if (status >= 300 && status < 400)
    return QString::fromUtf8("Serwer %1 przekierowuje pod inny adres: wpisz adres docelowy.")
        .arg(server);
  if (status >= 500) return QString::fromUtf8("Błąd po stronie serwera %1.").arg(server);
  return QString::fromUtf8("Serwer %1 nie przyjął wiadomości.").arg(server);
}
}  // namespace

THookChannel::THookChannel(QString caFile) : caFile_(std::move(caFile)) {}

TSendResult THookChannel::Send(const TNotifyRecipient& to, const TOutgoing& message,
                               const std::atomic<bool>& stop) {
  TSendResult result;
  // Both checks come before the transfer is made, so a bad address or token is reported without
  // any network traffic.
  QString problem = HookUrlProblem(to.Address);
  if (problem.isEmpty()) problem = TokenProblem(to.HookToken);
  if (!problem.isEmpty()) {
    result.Plain = problem;
    return result;
  }
  const QUrl url(to.Address.trimmed(), QUrl::StrictMode);
  // port() is -1 when the address names none, so a port is shown only when it was given:
  // "host:8080" or just "host".
  const QString server = url.host() + (url.port() > 0 ? ":" + QString::number(url.port()) : "");

  TCurlTransfer transfer(caFile_, stop);
  CURL* curl = transfer.Handle();
  const QByteArray urlText = url.toEncoded();
  curl_easy_setopt(curl, CURLOPT_URL, urlText.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed but comes back as a 3xx status, for which PlainStatus asks for the
  // target address.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // "Expect:" with nothing after it removes the header libcurl may add by itself for larger
  // bodies, so the transfer does not wait for a "100 Continue".
  QStringList headers{"X-Scopera-Id: " + message.Id, "Expect:"};
  QByteArray body;
  if (to.HookPlain) {
    body = MessageLines(message.Events, message.Today).toUtf8();
    // Line breaks are taken out of the encoded title because it has to stay a single header line.
    headers << "Content-Type: text/plain; charset=utf-8"
            << "Title: " + QString::fromLatin1(
                               EncodedHeaderText(
                                   MessageTitle(message.Station, message.Events, message.Today))
                                   .replace("\r\n", ""));
    // One urgent event is enough to raise the priority of the whole message. Only the plain form
    // carries this header.
    const bool urgent =
        std::any_of(message.Events.begin(), message.Events.end(), [](const auto& e) {
          return e.Kind == TNotifyKind::Alarm || e.Kind == TNotifyKind::DeviceSilent ||
                 e.Kind == TNotifyKind::LinkDown;
        });
    if (urgent) headers << "Priority: high";
  } else {
    body = QJsonDocument(HookJson(message.Station, message.Id, message.Events, message.Today))
               .toJson(QJsonDocument::Compact);
    headers << "Content-Type: application/json; charset=utf-8";
  }
  if (!to.HookToken.isEmpty()) headers << "Authorization: Bearer " + to.HookToken;
  // The transfer owns the list and frees it after the handle, so it stays valid throughout
  // Perform.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.List(headers));
  // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at once;
  // without it libcurl would measure the body up to its first 0.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
  curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, body.constData());

  const int code = transfer.Perform();
  const long status = transfer.ResponseCode();
  const QString reply = QString::fromUtf8(transfer.Received()).simplified().left(200);
  // The status is judged only when the transfer itself succeeded; otherwise libcurl's error
  // explains more than a status that may be 0.
  if (code != CURLE_OK) {
    result.Answer = transfer.ErrorText();
    result.Plain = PlainCurlError(code, server);
    return result;
  }
  result.Answer = QString("HTTP %1").arg(status) + (reply.isEmpty() ? "" : " " + reply);
  result.Ok = status >= 200 && status < 300;
  result.Plain = result.Ok ? QString::fromUtf8("Serwer %1 przyjął wiadomość.").arg(server)
                           : PlainStatus(status, server);
  return result;
}

}  // namespace scopera
