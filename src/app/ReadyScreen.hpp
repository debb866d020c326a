// The screen the window shows before a collection begins.
#pragma once

class QWidget;

// "Ready to collect" with what a collection gathers. It shows nothing that changes.
QWidget* makeReadyScreen(QWidget* parent);
