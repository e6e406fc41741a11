/*
 * Checks the grid search on small drawn maps, the mapping from world points to cells, and an agent
 * that walks a found path. Draw turns text into a grid with start and goal, which the search tests
 * hand to PathFinder directly and the last test hands to a PathSeeker driven by a PathAgent. Cells
 * are 10 units wide throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "islands/path_finder.h"

namespace {

// A grid drawn as text, top row first: '#' blocked, '.' open, 'S' start, 'G' goal.
struct Drawn {
  PathGrid grid;
  GridCell start, goal;
};

// Text runs downwards and y upwards, so rows are flipped: in {"S#", "#G"} S lands on (0, 1) and G
// on (1, 0). There must be at least one row, and none shorter than the first, whose length sets
// the width.
Drawn Draw(const std::vector<std::string>& rows) {
  Drawn d;
  const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
  d.grid = PathGrid(w, h, 10, {0, 0});
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      GridCell c{x, h - 1 - r};
      char ch = rows[static_cast<size_t>(r)][static_cast<size_t>(x)];
      d.grid.SetWalkable(c, ch != '#');
      if (ch == 'S') d.start = c;
      if (ch == 'G') d.goal = c;
    }
  return d;
}

// Diagonal neighbours count, but a cell is not its own neighbour, so a repeated cell in a path
// fails.
bool Adjacent(GridCell a, GridCell b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && !(a == b); }

}  // namespace

TEST(PathFinder, FindsOrRefusesOnSmallGrids) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int maxExpanded;
    bool error;
    size_t length;  // cells of the path, start and goal included (0: no path)
  };
  const Case cases[] = {
      {"open row", {"S...G"}, 1000, false, 5},
      {"diagonal on open ground", {"...G", "....", "....", "S..."}, 1000, false, 4},
      {"around a wall", {"S#G", ".#.", "..."}, 1000, false, 7},
      {"no squeeze between two blocked corners", {"S#", "#G"}, 1000, true, 0},
      {"walled-off goal", {"S.#G", "..##", "...."}, 1000, true, 0},
      {"goal on a blocked cell", {"S.#"}, 1000, true, 0},
      {"start is the goal", {"..", ".."}, 1000, false, 1},
      {"search bound reached", {"S.........", "..........", "..........", ".........G"}, 3, true, 0},
  };
  // "around a wall" needs 7 cells because one blocked corner already forbids a diagonal; cutting
  // past (1, 1) would give 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawn d = Draw(c.rows);
    // These two drawings carry no G, so their cells are set by hand; (2, 0) is the '#'.
    if (std::string(c.name) == "goal on a blocked cell") d.goal = {2, 0};
    if (std::string(c.name) == "start is the goal") d.start = d.goal = {1, 1};
    PathResult r = PathFinder::Find(d.grid, d.start, d.goal, c.maxExpanded);
    EXPECT_EQ(r.error, c.error);
    ASSERT_EQ(r.cells.size(), c.length);
    // A refused search has no cells, and front() needs at least one.
    if (r.cells.empty()) continue;
    EXPECT_EQ(r.cells.front(), d.start);
    EXPECT_EQ(r.cells.back(), d.goal);
    for (size_t i = 1; i < r.cells.size(); ++i) {
      EXPECT_TRUE(Adjacent(r.cells[i - 1], r.cells[i]));
      EXPECT_TRUE(d.grid.Walkable(r.cells[i]));
    }
  }
}

TEST(PathFinder, WorldPointsClampToTheGrid) {
  // The grid covers x 100 to 140 and y 200 to 230. Point (120, 210) lies on a border and belongs
  // to the higher cell, (2, 1); points outside go to the nearest edge cell.
  PathGrid g(4, 3, 10, {100, 200});
  struct Case {
    engine::Vec2 p;
    GridCell cell;
  };
  const Case cases[] = {{{105, 205}, {0, 0}}, {{139, 229}, {3, 2}}, {{0, 0}, {0, 0}}, {{1e9f, 1e9f}, {3, 2}},
                        {{120, 210}, {2, 1}}};
  for (const Case& c : cases) EXPECT_EQ(g.CellOf(c.p), c.cell) << c.p.x << "," << c.p.y;
}

TEST(PathFinder, SeekerReportsErrorAndAgentArrives) {
  Drawn d = Draw({"..........", "....##....", "....##....", ".........."});
  PathSeeker seeker;
  seeker.grid = d.grid;
  std::vector<bool> reported;
  seeker.AddHandler([&](const PathSeeker::Path& p) { reported.push_back(p.error); });

  PathAgent agent;
  agent.seeker = &seeker;
  agent.speed = 50;
  // Each step covers at most 50 * 0.1 = 5 units, half a cell, so the walk cannot jump over a
  // blocked cell unseen.
  engine::Vec2 pos{5, 15}, target{95, 15};
  int frames = 0;
  agent.Step(pos, target, 0.1f);
  EXPECT_FALSE(agent.reachedEndOfPath());
  // The frame limit keeps an agent that never arrives from hanging the test.
  while (!agent.reachedEndOfPath() && frames < 1000) {
    agent.Step(pos, target, 0.1f);
    ++frames;
    EXPECT_FALSE((d.grid.CellOf(pos) == GridCell{4, 1}));  // never through the block
  }
  EXPECT_TRUE(agent.reachedEndOfPath());
  EXPECT_EQ(pos, target);
  // A single report for the whole walk: later steps towards the same target ask for no new path.
  EXPECT_EQ(reported, std::vector<bool>{false});

  // A target on the block: the error is reported and the agent does not wait on it.
  agent.Step(pos, {45, 15}, 0.1f);
  EXPECT_EQ(reported, (std::vector<bool>{false, true}));
  EXPECT_TRUE(agent.reachedEndOfPath());
  EXPECT_EQ(pos, target);
}
