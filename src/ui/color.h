// The colour type is the toolkit's.
#pragma once

#include "ui/toolkit/color.h"
