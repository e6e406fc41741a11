#pragma once
// Countdown captions of the slot screens. Short spans read "mm:ss"; an hour or
// more keeps its hours ("h:mm:ss") instead of dropping them.
#include <string>

struct SlotTime {
  // "mm:ss" below an hour, "hh:mm:ss" from an hour on; a negative value gets
  // a leading "-". Whole seconds; a NaN reads as 0.
  static std::string Caption(float seconds);
};
