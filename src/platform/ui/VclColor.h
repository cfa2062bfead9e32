#pragma once

#include <QColor>

// Colours as the settings files store them: 0x00BBGGRR, or a negative system colour whose low
// byte is the Windows colour index (clBtnFace, clWindowText ...).
inline constexpr int clWindowText = -16777208;

// The colour of a stored number; system colours read from the application's palette.
QColor VclColor(int value);
// The number to store for a colour; an invalid colour (the default text colour) is
// clWindowText.
int ColorToVcl(const QColor &color);
