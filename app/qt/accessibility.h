#pragma once
// What assistive technology (a screen reader over AT-SPI) learns about the toolkit's widgets
// beyond what Qt tells by itself: the window's role and what the program is, what the canvas
// shows, and the sliders' unit. Qt asks the factory installed here for a widget's accessible
// interface the first time a client wants it, and keeps that interface for the widget's life.

class QWidget;

// Installs the factory. Call once the application exists and before the widgets are made;
// further calls add nothing.
void InstallAccessibility();

// Tells assistive technology that `window`'s name has changed: its name is its title.
void AnnounceNameChange(QWidget& window);
