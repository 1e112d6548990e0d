// The image-kind code of a file extension, as the picture decoders and the
// image viewer number their formats. Plain function, any thread.
#pragma once

#include <string_view>

namespace tessarine {

// Compared without regard to case; a leading "." is ignored. TIF, TIFF 0;
// FAX 1; BW, RGB, RGBA, SGI 2; CEL, PIC 3; TGA, VST, ICB, VDA, WIN 4; PCX,
// PCC 5; SCR 6; PCD 7; PPM, PGM, PBM 8; CUT, PAL 9; GIF 10; RLA, RPF 11; BMP,
// RLE, DIB 12; PSD, PDD 13; PSP 14; PNG 15; ANI, CUR 16; EMF, WMF 18; ICO 19;
// JPG, JPEG 20; anything else 21.
int ImageKindOf(std::string_view extension);

}  // namespace tessarine
