#pragma once

class QWidget;

// Shrinks a window that would not fit the available area of its screen (a 1085 x 600 station with its panel) to
// that area, its title bar and frame included, never below the size its layout needs; the window system or the
// dialog's own placement then keeps it on the screen.
void FitToAvailableScreen(QWidget& Window);
