#pragma once
// A hyperlink label: blue and underlined, recoloured while the mouse is over it, and
// a click opens its address with the desktop.
#include <QColor>
#include <QLabel>

namespace kwerda {

class TRUrllabel : public QLabel {
    Q_OBJECT
public:
    enum TUrlType { Http, Mail, Ftp, Custom };
    Q_ENUM(TUrlType)

private:
    Q_PROPERTY(bool DetectMouse READ DetectMouse WRITE setDetectMouse)
    Q_PROPERTY(TUrlType UrlType READ UrlType WRITE setUrlType)
    Q_PROPERTY(QString URL READ URL WRITE setURL)
    Q_PROPERTY(QString CustomUrlType READ CustomUrlType WRITE setCustomUrlType)
    Q_PROPERTY(QColor ActiveColor READ ActiveColor WRITE setActiveColor)
    Q_PROPERTY(QString MailSubject READ MailSubject WRITE setMailSubject)

public:
    // The text colour outside hovering: always this blue, whatever it was before.
    static QColor normalColor() { return QColor(0, 0, 255); }
    // The text shown when a mail subject is set on a label of another type.
    static constexpr const char* MailOnlyMessage = "Must be only on MAIL type";

    explicit TRUrllabel(QWidget* parent = nullptr);

    bool DetectMouse() const { return detectMouse_; }
    void setDetectMouse(bool on) { detectMouse_ = on; }
    TUrlType UrlType() const { return urlType_; }
    void setUrlType(TUrlType type) { urlType_ = type; }
    const QString& URL() const { return url_; }
    void setURL(const QString& url);
    const QString& CustomUrlType() const { return customUrlType_; }
    void setCustomUrlType(const QString& prefix) { customUrlType_ = prefix; }
    QColor ActiveColor() const { return activeColor_; }
    void setActiveColor(const QColor& color) { activeColor_ = color; }
    const QString& MailSubject() const { return mailSubject_; }
    // Accepted only while the type is Mail; otherwise "Must be only on MAIL type" is
    // shown in a message box and the value is dropped.
    void setMailSubject(const QString& subject);

    // The address a click opens: "http://" + URL, "mailto:" + URL + "?Subject=" +
    // subject (the subject part even when it is empty), "ftp://" + URL, or the custom
    // prefix + URL.
    QString address() const;
    // The current text colour.
    QColor textColor() const;

    // What a click does: hands address() to the desktop.
    void open() const;

signals:
    void MouseEnter();
    void MouseLeave();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setTextColor(const QColor& color);

    bool detectMouse_ = true;
    TUrlType urlType_ = Http;
    QString url_;
    QString customUrlType_;
    QColor activeColor_ = QColor(255, 0, 0);
    QString mailSubject_;
    bool pressed_ = false;
};

} // namespace kwerda
