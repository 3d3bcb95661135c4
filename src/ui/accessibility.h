#pragma once
// What assistive technology (screen readers, through AT-SPI and Qt's accessibility)
// learns of the window's controls. Every name is worked out from what the window
// shows, so it follows a language change without being set again:
// - a control with a label is named by the label's text: a label "LX" becomes the
//   buddy of its neighbour "X" where the page did not make it one;
// - a button that shows only an icon is named by its hint, and follows every change
//   of the hint;
// - a path progress bar is named by the text it shows (Path), and gives Value and Max
//   as its value; a colour panel is named by its label, its hint describes it, and it
//   can be pressed;
// - the few controls without label or hint (the results list, the sound file, the
//   single-file page's file and text, the usage terms) take a message text or a
//   section title, and the text field of an editable combo box takes the box's label;
//   these are put in again after every language read.
// Qt names a combo box on Linux by its current text and ties it to its label by a
// relation, which screen readers read as the box's label.
#include <QString>

class QAccessibleInterface;
class QObject;
class QWidget;

namespace kwerda {

struct Messages;
class WindowLanguage;

// Makes the names above hold for every control of window, whose message texts are
// messages and whose languages are language (the names follow each language read).
// Run once, when all controls are built and the language store exists (the end of the
// window's constructor).
void InstallAccessibility(QWidget& window, const Messages& messages, WindowLanguage& language);

// The accessible interface of a colour panel (ColourPanel); nullptr for every other
// class. InstallAccessibleInterfaces makes it a factory of QAccessible; a panel does so
// when it is made, as Qt keeps the first interface it makes for an object. (A path
// progress bar brings its own.)
QAccessibleInterface* AccessibleInterfaceFor(const QString& className, QObject* object);
void InstallAccessibleInterfaces();

// The text of the label whose buddy the control is, without mnemonic marks and blanks
// at either end; empty when no label of the control's parent names it.
QString BuddyLabelText(const QWidget* control);

} // namespace kwerda
