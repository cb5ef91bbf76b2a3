/*
 * Holds the single out-of-class definition of the test controllers' static evaluation log.
 */
#include "controllers/me_test_support.h"

std::vector<std::string> MeTestController::order;
