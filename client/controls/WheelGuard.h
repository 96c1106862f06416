#pragma once
// The mouse wheel in every window of the client: a combo box, slider, spin box, numeric editor or tab bar that does
// not have the focus never takes a wheel notch; the notch scrolls the scroll area around it instead, so a
// practitioner scrolling a frame changes no answer. A control the practitioner gave the focus to still takes it.

// Installs the rule once on the running application; a second call changes nothing. The program's start-up and
// every program or test that builds the client's windows call it right after the application is created.
void InstallWheelGuard();
