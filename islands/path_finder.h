#pragma once
// The island characters' path finding: a grid laid over the walkable box of an
// island scene, with blocked cells where the scene's obstacles stand, searched
// with A* (8 neighbours, no cutting of blocked corners). The seeker finds a
// path and reports it with its error flag; the agent walks it and raises its
// reached flag at the end.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math.h"

struct GridCell {
  int x = 0, y = 0;
  friend bool operator==(GridCell, GridCell) = default;
};

class PathGrid {
 public:
  PathGrid() = default;
  // A grid of w x h cells of `cell` world units, cell (0, 0) at `origin` (its lower left corner).
  PathGrid(int w, int h, float cell, engine::Vec2 origin);

  int Width() const { return w_; }
  int Height() const { return h_; }
  float CellSize() const { return cell_; }
  bool Inside(GridCell c) const { return c.x >= 0 && c.y >= 0 && c.x < w_ && c.y < h_; }
  bool Walkable(GridCell c) const { return Inside(c) && open_[Index(c)] != 0; }
  void SetWalkable(GridCell c, bool on);
  // Blocks every cell whose centre lies in the world rectangle.
  void BlockRect(engine::Vec2 min, engine::Vec2 max);

  // The cell holding a world point, clamped to the grid.
  GridCell CellOf(engine::Vec2 p) const;
  engine::Vec2 CenterOf(GridCell c) const;
  // The walkable cell nearest to c (c itself when walkable); false on a grid with none.
  bool NearestWalkable(GridCell c, GridCell& out) const;

 private:
  size_t Index(GridCell c) const { return static_cast<size_t>(c.y) * static_cast<size_t>(w_) + static_cast<size_t>(c.x); }
  int w_ = 0, h_ = 0;
  float cell_ = 1;
  engine::Vec2 origin_;
  std::vector<uint8_t> open_;
};

struct PathResult {
  bool error = true;  // no path: unreachable, outside the grid or over the search bound
  std::vector<GridCell> cells;  // start to goal, both included
};

struct PathFinder {
  // A search never opens more cells than this, so a huge or closed-off grid cannot stall a frame.
  static constexpr int kDefaultMaxExpanded = 20000;
  static PathResult Find(const PathGrid& grid, GridCell start, GridCell goal, int maxExpanded = kDefaultMaxExpanded);
};

// The requester: a path from a world point to another, handed to its
// path-complete handlers with the error flag.
class PathSeeker {
 public:
  struct Path {
    bool error = true;
    std::vector<engine::Vec2> points;  // world points, the exact target last
  };
  using Handler = std::function<void(const Path&)>;

  PathGrid grid;
  int maxExpanded = PathFinder::kDefaultMaxExpanded;

  // Returns the handler's id for RemoveHandler.
  int AddHandler(Handler h);
  void RemoveHandler(int id);
  Path StartPath(engine::Vec2 from, engine::Vec2 to);

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextId_ = 1;
};

// The follower: asks the seeker for a path whenever its target moves and
// walks it at a constant speed.
class PathAgent {
 public:
  float speed = 220;  // world units per second
  PathSeeker* seeker = nullptr;

  bool reachedEndOfPath() const { return reached_; }
  bool HasPath() const { return !points_.empty(); }
  engine::Vec2 Target() const { return target_; }

  // One frame: re-plans when the target changed, then moves `pos` along the path.
  void Step(engine::Vec2& pos, engine::Vec2 target, float dt);

 private:
  std::vector<engine::Vec2> points_;
  size_t next_ = 0;
  engine::Vec2 target_;
  bool planned_ = false;
  bool reached_ = true;
};
