// Rich-text pages.
#include <gtest/gtest.h>
