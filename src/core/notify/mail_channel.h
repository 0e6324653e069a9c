#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "notify/notify_channel.h"

namespace scopera {

// E-mail through an SMTP server, by libcurl: STARTTLS (required, never dropped for plain text),
// TLS from the first byte, or no encryption; AUTH with the user and password when a user is set
// (libcurl picks PLAIN, LOGIN or what else the server offers); one message to all the
// recipient's addresses at once.
class TMailChannel : public TNotifyChannel {
 public:
  TMailChannel(TSmtpSettings smtp, QString caFile);
  TSendResult Send(const TNotifyRecipient& to, const TOutgoing& message,
                   const std::atomic<bool>& stop) override;

 private:
  TSmtpSettings smtp_;
  QString caFile_;
};

// The whole message as it goes after DATA: Date, From, To, Subject (MIME-encoded UTF-8),
// Message-ID from the message's id, and the text in UTF-8, base64 in lines of 76.
QByteArray MailMessage(const QString& from, const QStringList& to, const QString& station,
                       const QString& subject, const QString& body, const QString& id,
                       const QDateTime& date);
// A header's text as RFC 2047 encoded words of UTF-8, folded so that no line of the header grows
// past 76 characters.
QByteArray EncodedHeaderText(const QString& text);

}  // namespace scopera
