#pragma once
// The tutorial's gates, read against the progress record's tooltipStep
// (DataSaveGame in app/save_records.h).
struct ConstTooltips {
  static constexpr int stepEndTolltipsStart = 25;    // the scripted first run is over
  static constexpr int stepFullEndEndTolltips = 100;  // the tutorial is done
};
