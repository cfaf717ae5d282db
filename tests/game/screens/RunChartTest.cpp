#include <gtest/gtest.h>

#include <vector>

#include "canvas/Text.h"
#include "game/screens/ScreenFixture.h"
#include "lines/DrawLineComponent.h"
#include "screens/RunChart.h"
#include "screens/UI_Fail.h"
#include "screens/UI_Game.h"
#include "screens/UI_Win.h"

using namespace platform;
using namespace screenstest;

namespace {

/// The game's own HUD and end screens under content/.
class RunOnAChart : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        Resources::SetRoot("");
    }
    /// The swarm sizes of a short run as the HUD's badge shows them, a frame apart; the repeated
    /// 12 is no change.
    std::vector<int> PlayRun(UI_Game& hud) {
        const std::vector<int> shown{1, 2, 3, 12, 12, 22, 17, 9, 9, 8, 0};
        std::vector<int> changes;
        for (int n : shown) {
            hud.ChangeNum(n);
            if (changes.empty() || changes.back() != n) changes.push_back(n);
            Frames(3);
        }
        return changes;
    }
    template <class Screen>
    void ExpectChartOfTheRun() {
        UI_Game* hud = Open<UI_Game>();
        ASSERT_NE(hud, nullptr);
        const std::vector<int> changes = PlayRun(*hud);
        Screen* end = Open<Screen>();
        ASSERT_NE(end, nullptr);
        auto* chart = end->gameObject().template GetComponentInChildren<DrawLineComponent>();
        ASSERT_NE(chart, nullptr) << "the end screen carries a chart";
        EXPECT_EQ(chart->LineType(), LineType::Smooth);
        const auto& pts = chart->line().dataPoints;
        ASSERT_EQ(pts.size(), changes.size()) << "one point per change of the badge";
        const float w = chart->rectTransform().rect().width;
        EXPECT_FLOAT_EQ(pts.front().x, 0);
        EXPECT_FLOAT_EQ(pts.back().x, w);
        // Time runs to the right; the most fists are the highest point, none the lowest.
        for (std::size_t i = 1; i < pts.size(); ++i) EXPECT_GT(pts[i].x, pts[i - 1].x);
        EXPECT_FLOAT_EQ(pts.back().y, 0);
        EXPECT_GT(pts[4].y, pts[3].y) << "22 above 12";
        EXPECT_LT(pts[5].y, pts[4].y) << "17 below 22";
        auto* runChart = end->gameObject().template GetComponentInChildren<RunChart>();
        ASSERT_NE(runChart, nullptr);
        ASSERT_TRUE(runChart->mTxFinal);
        EXPECT_EQ(runChart->mTxFinal->text(), "0") << "the final count at the end";
        // The label sits near the line's end and clear of the line under it (the run ends in a fall
        // to 0, so the line is higher just left of its end than at it).
        const auto& label = dynamic_cast<const RectTransform&>(runChart->mTxFinal->transform());
        const Vector2 at = label.anchoredPosition();
        const float half = label.rect().width / 2;
        EXPECT_GT(at.x, w / 2);
        for (const auto& p : pts) {
            if (p.x >= at.x - half && p.x <= at.x + half) {
                EXPECT_GE(at.y - label.rect().height / 2, p.y) << "the label covers the line at x " << p.x;
            }
        }

        // The chart refreshes once when the screen opens, then stays.
        const int built = chart->rebuildCount();
        Frames();
        EXPECT_EQ(chart->rebuildCount(), built + 1);
        EXPECT_FALSE(chart->mesh().vertices.empty());
        Frames(5);
        EXPECT_EQ(chart->rebuildCount(), built + 1);

        // Shown again for the same run (after watching its replay), the screen keeps the run's
        // end: the badge's later values (fists still draining into the boss) stay off the chart.
        hud->ChangeNum(4);
        Frames();
        end->gameObject().SetActive(false);
        Frames();
        end->gameObject().SetActive(true);
        Frames();
        EXPECT_EQ(chart->line().dataPoints.size(), changes.size());
        EXPECT_EQ(runChart->mTxFinal->text(), "0");
    }
};

TEST_F(RunOnAChart, TheWinScreenShowsTheRunOnePointPerSwarmChange) { ExpectChartOfTheRun<UI_Win>(); }

TEST_F(RunOnAChart, TheFailScreenShowsTheRunOnePointPerSwarmChange) { ExpectChartOfTheRun<UI_Fail>(); }

TEST(RunSwarmLog, ANewHudStartsANewRun) {
    Engine::Reset();
    RegisterScreensComponents();
    auto* first = SceneObject::CreateUI("UI_Game")->AddComponent<UI_Game>();
    RunSwarmLog::Add(*first, 0, 5);
    RunSwarmLog::Add(*first, 1, 5);
    RunSwarmLog::Add(*first, 2, 6);
    ASSERT_EQ(RunSwarmLog::Entries().size(), 2u);
    auto* second = SceneObject::CreateUI("UI_Game")->AddComponent<UI_Game>();
    RunSwarmLog::Add(*second, 3, 1);
    ASSERT_EQ(RunSwarmLog::Entries().size(), 1u);
    EXPECT_EQ(RunSwarmLog::Entries()[0].count, 1);
    Engine::Reset();
    EXPECT_TRUE(RunSwarmLog::Entries().empty());
}

TEST(RunChartPoints, ScaleTimeAcrossAndCountsUpBelowTheHeadroom) {
    const std::vector<RunSwarmLog::Entry> entries{{2, 4}, {4, 8}, {6, 2}, {12, 0}};
    const auto pts = RunChart::Points(entries, 500, 140, 40);
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_FLOAT_EQ(pts[0].x, 0);
    EXPECT_FLOAT_EQ(pts[1].x, 100);
    EXPECT_FLOAT_EQ(pts[3].x, 500);
    EXPECT_FLOAT_EQ(pts[1].y, 100) << "the most fists at height minus headroom";
    EXPECT_FLOAT_EQ(pts[0].y, 50);
    EXPECT_FLOAT_EQ(pts[3].y, 0);
    EXPECT_TRUE(RunChart::Points({}, 500, 140, 40).empty());
    const auto one = RunChart::Points({{3, 7}}, 500, 140, 40);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].x, 0) << "a run of one value has no time span";
}

}  // namespace
