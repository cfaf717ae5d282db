#include "web/WebInput.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "canvas/EventSystem.h"
#include "scene/Engine.h"

namespace {

using frontend::PagePointer;
using frontend::WebInput;
using Kind = PagePointer::Kind;
using Action = PagePointer::Action;

PagePointer Touch(Action a, int id, float x = 0, float y = 0) {
    PagePointer p;
    p.kind = Kind::Touch;
    p.action = a;
    p.id = id;
    p.x = x;
    p.y = y;
    return p;
}

// Each step: a page event, and how many pointer events it queues for the game.
struct Step {
    PagePointer event;
    std::size_t queued;
    bool fingerDownAfter;
};

TEST(WebInput, TheFirstFingerSteersAndOthersWaitUntilItLifts) {
    platform::Engine::Reset();
    const Step steps[] = {
        {Touch(Action::Down, 7, 10, 10), 1, true},   // first finger: the steering pointer
        {Touch(Action::Down, 8, 50, 50), 0, true},   // a second finger while it steers: ignored
        {Touch(Action::Move, 8, 60, 60), 0, true},   // ... and its moves
        {Touch(Action::Move, 7, 20, 10), 1, true},   // the first finger moves on
        {Touch(Action::Up, 8, 60, 60), 0, true},     // the second lifts: nothing
        {Touch(Action::Up, 7, 20, 10), 1, false},    // the first lifts: released
        {Touch(Action::Move, 8, 70, 70), 0, false},  // a finger that was down before does not take over
        {Touch(Action::Down, 9, 30, 30), 1, true},   // a new press does
        {Touch(Action::Cancel, 9), 1, false},        // the browser took the gesture: released
        {Touch(Action::Up, 9), 0, false},            // its late release: nothing more
    };
    WebInput input;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const std::size_t before = platform::EventSystem::QueuedCount();
        input.Handle(steps[i].event);
        EXPECT_EQ(platform::EventSystem::QueuedCount() - before, steps[i].queued) << "step " << i;
        EXPECT_EQ(input.fingerDown(), steps[i].fingerDownAfter) << "step " << i;
    }
}

TEST(WebInput, MouseButtonsArePressedOnceAndReleasedOnce) {
    platform::Engine::Reset();
    WebInput input;
    auto mouse = [](Action a, int button) {
        PagePointer p;
        p.kind = Kind::Mouse;
        p.action = a;
        p.button = button;
        return p;
    };
    const struct { PagePointer event; std::size_t queued; } steps[] = {
        {mouse(Action::Up, 0), 0},    // a release without its press
        {mouse(Action::Down, 0), 1},  // left down
        {mouse(Action::Down, 0), 0},  // a repeat
        {mouse(Action::Down, 2), 1},  // right down
        {mouse(Action::Move, 0), 2},  // a move moves the left pointer and the right one held
        {mouse(Action::Down, 4), 0},  // a button the game does not use
        {mouse(Action::Up, 2), 1},
        {mouse(Action::Move, 0), 1},  // only the left pointer now
        {mouse(Action::Up, 0), 1},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const std::size_t before = platform::EventSystem::QueuedCount();
        input.Handle(steps[i].event);
        EXPECT_EQ(platform::EventSystem::QueuedCount() - before, steps[i].queued) << "step " << i;
    }
}

}  // namespace
