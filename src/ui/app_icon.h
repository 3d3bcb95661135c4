#pragma once
// The program's icon: a page of text under a magnifying glass, drawn at any size.
#include <QIcon>
#include <QPixmap>

namespace kwerda {

QPixmap kwerdaPixmap(int size);
QIcon kwerdaIcon();

} // namespace kwerda
