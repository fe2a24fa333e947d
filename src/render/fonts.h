// The screen and dialog faces the program names (Windows Traditional-Chinese
// and Latin faces) mapped onto faces installed here, through Qt's font
// substitution. Knows nothing of the screen or the window.
#pragma once

// Call once at start-up, after the application object exists and before any
// font is resolved.
void InstallFontSubstitutions();
