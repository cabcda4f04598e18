// One way to hold a program's run: the run's state is one object, made at the start of the run
// and passed down to what needs it. It lives until the run's exit procedures have run (a Halt
// unwinds the program body before they run), and onExit, when given, runs among them to close the
// state's files.
#pragma once

#include <functional>
#include <memory>

#include "platform/runtime.h"

namespace toolkit {

template <class State>
State& MakeRunState(std::function<void(State&)> onExit = {}) {
  auto state = std::make_shared<State>();
  platform::AddExitProc([state, onExit = std::move(onExit)] {
    if (onExit) onExit(*state);
  });
  return *state;
}

}  // namespace toolkit
