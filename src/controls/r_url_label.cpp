/*
 * Holds the parts of an address (type, URL, custom prefix, mail subject), builds the full address
 * on demand, and opens it through shell::openUrl when a left press and its release both happen
 * over the label. While DetectMouse is on, hovering swaps the text colour between ActiveColor and
 * the fixed blue; MouseEnter and MouseLeave are emitted either way. The text colour lives in the
 * label's palette, so textColor reads it back from there.
 */
#include "controls/r_url_label.h"

#include "controls/shell.h"

#include <QMouseEvent>

namespace kwerda {

TRUrllabel::TRUrllabel(QWidget* parent) : QLabel(parent) {
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setTextColor(normalColor());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // The label shows its caption as plain text; the address is opened by our own
    // click handling, never by the label following a link in its text.
    setTextFormat(Qt::PlainText);
}

void TRUrllabel::setURL(const QString& url) {
    if (url != url_)
        url_ = url;
}

void TRUrllabel::setMailSubject(const QString& subject) {
    if (urlType_ != Mail) {
        shell::showMessage(this, QString::fromLatin1(MailOnlyMessage));
        return;
    }
    mailSubject_ = subject;
}

QString TRUrllabel::address() const {
    switch (urlType_) {
    case Http:
        return QStringLiteral("http://") + url_;
    case Mail:
        return QStringLiteral("mailto:") + url_ + QStringLiteral("?Subject=") + mailSubject_;
    case Ftp:
        return QStringLiteral("ftp://") + url_;
    case Custom:
        return customUrlType_ + url_;
    }
    // This is reached only by a value outside the enum, which gets the bare URL.
    return url_;
}

QColor TRUrllabel::textColor() const {
    return palette().color(QPalette::WindowText);
}

void TRUrllabel::setTextColor(const QColor& color) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    // Both roles are set; textColor reads back only WindowText.
    pal.setColor(QPalette::Text, color);
    setPalette(pal);
}

void TRUrllabel::open() const {
    // TolerantMode corrects common slips such as unencoded spaces, so a subject like "two words"
    // still gives a usable address.
    shell::openUrl(QUrl(address(), QUrl::TolerantMode));
}

void TRUrllabel::enterEvent(QEnterEvent* event) {
    // With DetectMouse off the colour stays as it is, but the signal is still emitted.
    if (detectMouse_)
        setTextColor(activeColor_);
    QLabel::enterEvent(event);
    emit MouseEnter();
}

void TRUrllabel::leaveEvent(QEvent* event) {
    if (detectMouse_)
        setTextColor(normalColor());
    QLabel::leaveEvent(event);
    emit MouseLeave();
}

void TRUrllabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // A press only arms the label; the address opens on the matching release.
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TRUrllabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        event->accept();
        // Pressing, dragging off the label and releasing opens nothing, yet still clears pressed_.
        if (rect().contains(event->position().toPoint()))
            open();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace kwerda
