#pragma once
// Page 3, "Pomoc": the about panel with its links, the help-file buttons, the
// expression test panel and the usage terms.
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kwerda {

class TQePathProgressBar;
class TRUrllabel;

class HelpPage : public QWidget {
    Q_OBJECT
public:
    // The about panel's texts that are ours to word.
    static QString copyrightText();      // Copyrighty
    static QString translatorText();     // Tlumacz
    static QString mailAddress();        // Mail
    static QString webAddress();         // Strona, without scheme

    explicit HelpPage(QWidget* parent = nullptr);

    QFrame* PasekNarzedzi4;
    QLabel* Ikonka;
    QLabel* Nazwa;
    QLabel* Copyrighty;
    QLabel* Tlumacz;
    TRUrllabel* Mail;
    TRUrllabel* Strona;

    QLabel* LPomoc;
    QPushButton* SpisTresci;
    QPushButton* Indeks;
    QPushButton* Poradnik;

    QLabel* LTest;
    QLabel* LTekstTest;
    QLineEdit* TekstTest;
    QLabel* LWyrazenieTest;
    QLineEdit* WyrazenieTest;
    QPushButton* ZnajdzTest;
    QPushButton* NastepnyTest;
    TQePathProgressBar* StanTest;

    QLabel* LSkroconaPomoc;
    QPlainTextEdit* SkroconaPomoc;
};

} // namespace kwerda
