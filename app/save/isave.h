#pragma once

// A save record: reads its file into the live data at start and resume, and
// writes the live data to its file at pause.
struct ISave {
  virtual ~ISave() = default;
  // Copy the live values into the record and write its file.
  virtual void DisableApp() = 0;
  // Read the file into the live values, or reset / keep them when there is none.
  virtual void EnableApp() = 0;

 protected:
  ISave() = default;
  ISave(const ISave&) = default;
  ISave(ISave&&) = default;
  ISave& operator=(const ISave&) = default;
  ISave& operator=(ISave&&) = default;
};
