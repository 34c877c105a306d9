#pragma once

#include "platform/Drawing.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace uikit {
class PaintManager;
}

namespace test {

// Builds `markup` into a window-less manager (initialised here) as its root; the parser's message
// when it does not build.
::testing::AssertionResult AttachMarkup(uikit::PaintManager& manager, const std::wstring& markup);

// PNG bytes of an image whose pixels are pixel(x, y), straight 0xAARRGGBB.
std::string MakePng(int width, int height, const std::function<std::uint32_t(int, int)>& pixel);

// A bitmap pixel as straight 0xAARRGGBB.
std::uint32_t StraightPixel(const platform::Bitmap& bitmap, int x, int y);

// Whether every channel of two colours differs by at most `tolerance`.
bool ColorsNear(std::uint32_t a, std::uint32_t b, int tolerance = 2);

// Saves the bitmap as <current test>-<label>.png in the test output folder
// (TOVANEL_TEST_OUTPUT, else the working folder) when the current test has failed.
void DumpIfFailed(const platform::Bitmap& bitmap, const std::string& label);

// Compares a bitmap with tests/<reference> in the source tree (the Windows build: with the
// picture of the same name in a "windows" folder beside it): pixels whose channels differ by
// more than 48 count as different, and at most `allowedFraction` of them may. With
// TOVANEL_UPDATE_REFERENCES=1 the reference is rewritten from the bitmap instead.
// Returns a description of the difference, empty when they match.
std::string CompareWithReference(const platform::Bitmap& bitmap, const std::string& reference,
                                 double allowedFraction = 0.01);

} // namespace test
