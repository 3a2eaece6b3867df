#pragma once
// The account's record that it has seen the guided tour's first part: the
// onboarding writes it when that part ends (completed or skipped), the
// "/onboarding" route reads it to open the tour for a new user, and the
// console and the tour's replay remove it.

namespace cv {

class Injector;

bool isTourSeen(Injector &locator);
// Both are started and not awaited.
void markTourSeen(Injector &locator);
void forgetTourSeen(Injector &locator);

} // namespace cv
