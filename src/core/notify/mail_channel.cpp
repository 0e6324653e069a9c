/*
 * Sends one notification as an e-mail over SMTP and builds the message it carries. Send checks the
 * settings and addresses first, so a wrong entry is told without a connection; then it sets up the
 * transfer, hands over the built message as the upload, and turns the outcome into the server's
 * own words plus a Polish sentence. The helpers above it supply the parts: encoded header texts,
 * the date, the Message-ID's domain and the base64 body. The channel keeps just its settings, so
 * each Send has a transfer of its own.
 */
#include "notify/mail_channel.h"

#include <curl/curl.h>

#include <QLocale>
#include <QUrl>

#include "notify/curl_transfer.h"
#include "notify/notify_text.h"

namespace scopera {

namespace {
// 36 bytes make 48 characters of base64 and an encoded word of 60: with "Subject: " in front
// the line stays within 76.
constexpr int kWordBytes = 36;

// 76 is a multiple of 4, so a full line holds whole base64 groups, 57 bytes of input. 100 bytes
// give 136 characters, in lines of 76 and 60; empty input gives no line at all.
QByteArray Base64Lines(const QByteArray& bytes) {
  const QByteArray b64 = bytes.toBase64();
  QByteArray out;
  for (qsizetype i = 0; i < b64.size(); i += 76) out += b64.mid(i, 76) + "\r\n";
  return out;
}

// The C locale keeps day and month names English, as mail headers need them, whatever the system's
// language. The sign is written apart from the absolute minutes: an offset of -210 gives "-0330".
QString DateText(const QDateTime& date) {
  const int offset = date.offsetFromUtc() / 60;
  return QLocale::c().toString(date, "ddd, dd MMM yyyy HH:mm:ss ") +
         QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', std::abs(offset) / 60,
                           std::abs(offset) % 60);
}

// Without an '@' a name under the reserved .invalid domain stands in, so the Message-ID still has
// a right-hand side.
QString DomainOf(const QString& address) {
  const int at = address.lastIndexOf('@');
  return at >= 0 ? address.mid(at + 1) : QString("scopera.invalid");
}

// What the server's reply code says, where libcurl's own code says less ("RCPT failed").
QString PlainReply(const QString& line, const QString& server) {
  // "535 5.7.8 ..." gives 535. A line that does not begin with a number gives 0 and so an empty
  // text, on which Send falls back to PlainCurlError.
  const int code = line.left(3).toInt();
  switch (code) {
    case 530:
      return QString::fromUtf8("Serwer %1 wymaga logowania: podaj użytkownika i hasło.")
          .arg(server);
    case 534:
    case 535:
      return QString::fromUtf8("Serwer %1 odrzucił użytkownika lub hasło.").arg(server);
    case 550:
    case 551:
    case 553:
      return QString::fromUtf8("Serwer %1 odrzucił adres nadawcy albo odbiorcy.").arg(server);
    case 552:
    case 554:
      return QString::fromUtf8("Serwer %1 odrzucił wiadomość.").arg(server);
    default:
      break;
  }
  // The other 4xx replies, such as 451, are SMTP's temporary refusals.
  if (code >= 400 && code < 500)
    return QString::fromUtf8("Serwer %1 chwilowo odmawia przyjęcia wiadomości.").arg(server);
  return QString();
}
}  // namespace

QByteArray EncodedHeaderText(const QString& text) {
  QList<QByteArray> words;
  QByteArray chunk;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A character and its surrogate pair stay in one word.
    QString piece(text[i]);
    if (text[i].isHighSurrogate() && i + 1 < text.size()) piece += text[++i];
    const QByteArray bytes = piece.toUtf8();
    // The cut comes before the character that would not fit: with 35 bytes held, a two-byte "ą"
    // begins the next word. Each word therefore decodes on its own.
    if (chunk.size() + bytes.size() > kWordBytes) {
      words << chunk;
      chunk.clear();
    }
    chunk += bytes;
  }
  // An empty text still gives one word, with nothing encoded in it, so the header keeps a value.
  if (!chunk.isEmpty() || words.isEmpty()) words << chunk;
  QByteArray out;
  for (const QByteArray& word : words) {
    // The line break and space fold the header; a reader drops white space between adjacent
    // encoded words, so the text joins without a gap.
    if (!out.isEmpty()) out += "\r\n ";
    out += "=?UTF-8?B?" + word.toBase64() + "?=";
  }
  return out;
}

QByteArray MailMessage(const QString& from, const QStringList& to, const QString& station,
                       const QString& subject, const QString& body, const QString& id,
                       const QDateTime& date) {
  QByteArray m;
  m += "Date: " + DateText(date).toLatin1() + "\r\n";
  // The address stays outside the encoded words, since only the display name may be encoded, and
  // takes a folded line of its own because the name can nearly fill the first.
  m += "From: " + EncodedHeaderText("KVR Scopera " + station) + "\r\n <" + from.toUtf8() + ">\r\n";
  m += "To: " + to.join(",\r\n ").toUtf8() + "\r\n";
  m += "Subject: " + EncodedHeaderText(subject) + "\r\n";
  m += "Message-ID: <" + id.toUtf8() + ".scopera@" + DomainOf(from).toUtf8() + ">\r\n";
  // Out-of-office replies and the like are not to answer a machine.
  m += "Auto-Submitted: auto-generated\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  QString text = body;
  // Everything goes to a bare LF first; replacing LF at once would turn an existing CR LF into CR
  // CR LF.
  text.replace("\r\n", "\n");
  text.replace('\n', "\r\n");
  m += Base64Lines(text.toUtf8());
  return m;
}

TMailChannel::TMailChannel(TSmtpSettings smtp, QString caFile)
    : smtp_(std::move(smtp)), caFile_(std::move(caFile)) {}

TSendResult TMailChannel::Send(const TNotifyRecipient& to, const TOutgoing& message,
                               const std::atomic<bool>& stop) {
  TSendResult result;
  const QString server = smtp_.Host + ":" + QString::number(smtp_.Port);
  if (smtp_.Host.isEmpty()) {
    result.Plain = QString::fromUtf8("Nie podano serwera SMTP.");
    return result;
  }
  QString problem = MailAddressProblem(smtp_.From);
  if (!problem.isEmpty()) {
    result.Plain = QString::fromUtf8("Adres nadawcy: ") + problem;
    return result;
  }
  problem = MailAddressProblem(to.Address);
  if (!problem.isEmpty()) {
    result.Plain = problem;
    return result;
  }
  const QStringList addresses = MailAddresses(to.Address);

  QUrl url;
  // "smtps" means TLS from the first byte. The other two choices share "smtp" and differ only in
  // CURLOPT_USE_SSL below.
  url.setScheme(smtp_.Security == TSmtpSecurity::Tls ? "smtps" : "smtp");
  url.setHost(smtp_.Host);
  url.setPort(smtp_.Port);
  TCurlTransfer transfer(caFile_, stop);
  CURL* curl = transfer.Handle();
  const QByteArray urlText = url.toEncoded();
  curl_easy_setopt(curl, CURLOPT_URL, urlText.constData());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  // STARTTLS is required when chosen: a server that does not offer it gets no password.
  curl_easy_setopt(curl, CURLOPT_USE_SSL,
                   long(smtp_.Security == TSmtpSecurity::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
  const QByteArray user = smtp_.User.toUtf8();
  const QByteArray password = smtp_.Password.toUtf8();
  if (!smtp_.User.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
  }
  // This is the envelope, by which the server delivers; the From and To headers in the message are
  // only what the reader sees.
  const QByteArray from = "<" + smtp_.From.toUtf8() + ">";
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
  QStringList rcpt;
  for (const QString& a : addresses) rcpt << "<" + a + ">";
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, transfer.List(rcpt));
  const QString subject = MessageTitle(message.Station, message.Events, message.Today);
  const QString body = MessageBody(message.Station, message.Events, message.Today);
  transfer.SetUpload(MailMessage(smtp_.From, addresses, message.Station, subject, body, message.Id,
                                 QDateTime::currentDateTime()));
  // Without the upload flag libcurl would send the server a query command instead of a mail.
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);

  const int code = transfer.Perform();
  const QStringList& lines = transfer.ServerLines();
  // The last line is the reply to the step that ended the talk; when the server said nothing,
  // libcurl's text takes its place.
  result.Answer = lines.isEmpty() ? transfer.ErrorText() : lines.last();
  if (code == CURLE_OK) {
    result.Ok = true;
    result.Plain = QString::fromUtf8("Serwer %1 przyjął wiadomość.").arg(server);
    return result;
  }
  // After a failed certificate check or a stop, the last server line belongs to an earlier step
  // and says nothing of the cause, so libcurl's code decides.
  if (code != CURLE_PEER_FAILED_VERIFICATION && code != CURLE_ABORTED_BY_CALLBACK &&
      !lines.isEmpty())
    result.Plain = PlainReply(lines.last(), server);
  if (result.Plain.isEmpty()) result.Plain = PlainCurlError(code, server);
  // The check keeps libcurl's text from appearing twice when it already serves as the answer.
  if (!transfer.ErrorText().isEmpty() && !result.Answer.contains(transfer.ErrorText()))
    result.Answer += (result.Answer.isEmpty() ? "" : " / ") + transfer.ErrorText();
  return result;
}

}  // namespace scopera
