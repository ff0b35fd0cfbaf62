#pragma once
// The Error a call throws, to check its text and location field by field.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/error.h"

namespace pondara::testing {

template <class Call>
Error thrown_error(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Error& e) {
    return e;
  }
  ADD_FAILURE() << "no pondara::Error was thrown";
  return Error("(nothing thrown)");
}

// The text of the Error a call throws; a call that throws none fails the test.
template <class Call>
std::string message_of(Call&& call) {
  return thrown_error(std::forward<Call>(call)).what();
}

}  // namespace pondara::testing
