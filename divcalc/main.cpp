/*
 * Starts up first, then leaves the whole run to runDivider.
 */
#include "divider_program.hpp"
#include "run_stop.hpp"

int main() {
  rc::startUp();
  rc::runDivider();
}
