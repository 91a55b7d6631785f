#pragma once

// The shared helper library in one include.
#include "app/AmountInWords.h"
#include "app/CheckDigits.h"
#include "app/DateHelpers.h"
#include "app/FileHelpers.h"
#include "app/TextHelpers.h"
