// The help window: three options explained, contact and licence.
#pragma once

// Opens WindowHelp afresh (an open one is replaced) with its nine gadgets.
void OpenHelpWindow();
