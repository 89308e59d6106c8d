#pragma once
// The product's picture (splash and about windows), drawn in code.
#include <QPixmap>
#include <QSize>

// The picture at `size` (it is laid out for a portrait of about 4 x 5).
QPixmap ImagemProduto(const QSize &size);
