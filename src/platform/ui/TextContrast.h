#pragma once

#include <QColor>

// How far apart a text colour and its ground are, as the accessibility guidelines measure it:
// 1 for the same colour up to 21 for black on white. Text reads well from 4.5 on.
double ContrastRatio(const QColor &a, const QColor &b);

// The text colour to paint on a ground: the preferred one where it reads there, otherwise
// black or white, whichever stands out more. Palettes meant for one ground (a dark skin's pale
// text) then still read on a fixed light ground.
QColor ReadableTextOn(const QColor &ground, const QColor &preferred);

class QWidget;

// Gives a panel a ground of its own (a white sheet, a header) and a text colour that reads on
// it, set on the panel so that its labels take it: the pale text of a dark skin otherwise
// reaches them through the window.
void SetPanelGround(QWidget *panel, const QColor &ground);

// An accent colour (a red bill number, a blue key name) made lighter or darker, keeping its
// hue, until it reads on the ground (3:1 on a light one, 4.5:1 on a dark one): red on a dark
// skin's frame turns a light red.
QColor ReadableAccentOn(const QColor &ground, const QColor &accent);

// Paints the text of a label, or of a box without a ground of its own, in an accent colour
// that reads on whatever it stands on under every skin. The ground is looked up again when the
// widget is shown and when its palette or parent changes, so a style sheet's fixed colour,
// which cannot follow the skin, is not needed.
void SetAccentText(QWidget *w, const QColor &accent);
