/*
 * Finds walking routes on a grid of open and blocked cells and moves a position along them. A
 * seeker turns two world points into cells, runs A* between them and turns the cells it gets back
 * into world points, for its handlers and its caller. The agent spends each step's travel distance
 * on those points in order. Obstacles have to be on the grid before a path is asked for, since a
 * stored path is not checked again while it is walked.
 */
#include "islands/path_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

// open_ is sized from the corrected w_ and h_, which relies on their declaration order. A cell
// size of 0, below 0 or NaN becomes 1, so CellOf never divides by zero.
PathGrid::PathGrid(int w, int h, float cell, engine::Vec2 origin)
    : w_(std::max(0, w)), h_(std::max(0, h)), cell_(cell > 0 ? cell : 1), origin_(origin),
      open_(static_cast<size_t>(w_) * static_cast<size_t>(h_), 1) {}

void PathGrid::SetWalkable(GridCell c, bool on) {
  if (Inside(c)) open_[Index(c)] = on ? 1 : 0;
}

void PathGrid::BlockRect(engine::Vec2 min, engine::Vec2 max) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      engine::Vec2 p = CenterOf({x, y});
      if (p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y) open_[Index({x, y})] = 0;
    }
}

GridCell PathGrid::CellOf(engine::Vec2 p) const {
  // The range test comes before the cast because a float too large for int has no defined
  // conversion. With origin 0, cell 10 and 5 cells, 37 gives 3 and 80 gives 8, clamped to 4.
  auto axis = [&](float v, float o, int n) {
    float f = std::floor((v - o) / cell_);
    if (!(f >= 0)) return 0;  // also NaN
    return f >= static_cast<float>(n) ? std::max(0, n - 1) : static_cast<int>(f);
  };
  return {axis(p.x, origin_.x, w_), axis(p.y, origin_.y, h_)};
}

engine::Vec2 PathGrid::CenterOf(GridCell c) const {
  return {origin_.x + (static_cast<float>(c.x) + 0.5f) * cell_, origin_.y + (static_cast<float>(c.y) + 0.5f) * cell_};
}

bool PathGrid::NearestWalkable(GridCell c, GridCell& out) const {
  if (Walkable(c)) {
    out = c;
    return true;
  }
  // Rings around c, nearest first.
  for (int r = 1; r < std::max(w_, h_); ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx) {
        // Only the border of the square is tested; its inside was covered by smaller r. Distance
        // here counts a diagonal as one step.
        if (std::max(std::abs(dx), std::abs(dy)) != r) continue;
        GridCell n{c.x + dx, c.y + dy};
        if (Walkable(n)) {
          out = n;
          return true;
        }
      }
  return false;
}

namespace {

// Octile distance: exact on an open 8-neighbour grid, so A* stays optimal.
float Heuristic(GridCell a, GridCell b) {
  float dx = static_cast<float>(std::abs(a.x - b.x)), dy = static_cast<float>(std::abs(a.y - b.y));
  // For dx 5 and dy 2 this is 5 + 0.414 * 2 = 5.83, the cost of two diagonal and three straight
  // steps.
  return std::max(dx, dy) + (std::sqrt(2.0f) - 1.0f) * std::min(dx, dy);
}

}  // namespace

PathResult PathFinder::Find(const PathGrid& grid, GridCell start, GridCell goal, int maxExpanded) {
  PathResult result;
  if (!grid.Walkable(start) || !grid.Walkable(goal)) return result;
  const int w = grid.Width();
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(grid.Height());
  auto index = [w](GridCell c) { return static_cast<size_t>(c.y) * static_cast<size_t>(w) + static_cast<size_t>(c.x); };
  std::vector<float> cost(n, std::numeric_limits<float>::infinity());
  std::vector<int> from(n, -1);
  std::vector<uint8_t> closed(n, 0);
  using Item = std::pair<float, size_t>;  // (estimate, cell index)
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  cost[index(start)] = 0;
  open.push({Heuristic(start, goal), index(start)});
  int expanded = 0;
  const float diag = std::sqrt(2.0f);
  while (!open.empty()) {
    size_t at = open.top().second;
    open.pop();
    // A cell whose cost improves is pushed again rather than updated in the queue, so its older,
    // dearer entries surface later and are dropped here.
    if (closed[at]) continue;
    closed[at] = 1;
    GridCell c{static_cast<int>(at % static_cast<size_t>(w)), static_cast<int>(at / static_cast<size_t>(w))};
    if (c == goal) {
      for (int i = static_cast<int>(at); i >= 0; i = from[static_cast<size_t>(i)])
        result.cells.push_back({i % w, i / w});
      std::reverse(result.cells.begin(), result.cells.end());
      result.error = false;
      return result;
    }
    if (++expanded > maxExpanded) return result;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        GridCell nb{c.x + dx, c.y + dy};
        if (!grid.Walkable(nb)) continue;
        // A diagonal step needs both side cells open, so a path never squeezes between two blocks.
        if (dx != 0 && dy != 0 && (!grid.Walkable({c.x + dx, c.y}) || !grid.Walkable({c.x, c.y + dy}))) continue;
        size_t ni = index(nb);
        float g = cost[at] + ((dx != 0 && dy != 0) ? diag : 1.0f);
        if (closed[ni] || g >= cost[ni]) continue;
        cost[ni] = g;
        from[ni] = static_cast<int>(at);
        open.push({g + Heuristic(nb, goal), ni});
      }
  }
  return result;
}

int PathSeeker::AddHandler(Handler h) {
  handlers_.emplace_back(nextId_, std::move(h));
  return nextId_++;
}

void PathSeeker::RemoveHandler(int id) {
  std::erase_if(handlers_, [id](const auto& p) { return p.first == id; });
}

PathSeeker::Path PathSeeker::StartPath(engine::Vec2 from, engine::Vec2 to) {
  Path path;
  GridCell a = grid.CellOf(from), b = grid.CellOf(to);
  // A character standing on a blocked edge cell starts from the nearest open one.
  if (!grid.Walkable(a)) grid.NearestWalkable(a, a);
  PathResult r = PathFinder::Find(grid, a, b, maxExpanded);
  path.error = r.error;
  if (!r.error) {
    // The start cell is skipped so the character does not step back to its centre, and the last
    // cell gives way to the exact target.
    for (size_t i = 1; i + 1 < r.cells.size(); ++i) path.points.push_back(grid.CenterOf(r.cells[i]));
    path.points.push_back(to);
  }
  // Handlers run from a copy, so one may add or remove handlers without disturbing this loop; the
  // change counts from the next path.
  auto copy = handlers_;
  for (auto& [id, h] : copy)
    if (h) h(path);
  return path;
}

void PathAgent::Step(engine::Vec2& pos, engine::Vec2 target, float dt) {
  if (!planned_ || !(target == target_)) {
    target_ = target;
    planned_ = true;
    points_.clear();
    next_ = 0;
    if (seeker) {
      PathSeeker::Path p = seeker->StartPath(pos, target);
      if (!p.error) points_ = std::move(p.points);
    }
    // No path: the agent stays where it is and counts as arrived, so no walk waits on it.
    reached_ = points_.empty();
  }
  float budget = speed * std::max(0.0f, dt);
  while (next_ < points_.size() && budget > 0) {
    engine::Vec2 d = points_[next_] - pos;
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    // A short leg leaves budget for the next: 5 units against legs of 3 and 4 finish the first and
    // go 2 into the second. In the other branch len exceeds a positive budget, so the division
    // never meets 0.
    if (len <= budget) {
      pos = points_[next_++];
      budget -= len;
    } else {
      pos = pos + d * (budget / len);
      budget = 0;
    }
  }
  if (next_ >= points_.size()) reached_ = true;
}
