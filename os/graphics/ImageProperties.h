// Type identifiers and property keys of image files (the platform's UTIs
// and kCGImageProperty... keys, with their texts).
#pragma once

namespace os::graphics {

// Type identifiers.
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypeGIF = "com.compuserve.gif";
inline constexpr const char* kUTTypeTIFF = "public.tiff";
inline constexpr const char* kUTTypeJPEG2000 = "public.jpeg-2000";
inline constexpr const char* kUTTypeBMP = "com.microsoft.bmp";
inline constexpr const char* kUTTypeICO = "com.microsoft.ico";
inline constexpr const char* kUTTypeAppleICNS = "com.apple.icns";
// ImageSource::typeForData() can report this type, but detect() makes no decoder for it, so such a
// source has a type but no frames.
inline constexpr const char* kUTTypeWebP = "org.webmproject.webp";

// Options.
inline constexpr const char* kImageSourceShouldCache = "kCGImageSourceShouldCache";
inline constexpr const char* kImageSourceTypeIdentifierHint = "kCGImageSourceTypeIdentifierHint";
inline constexpr const char* kImageDestinationLossyCompressionQuality =
    "kCGImageDestinationLossyCompressionQuality";

// Properties of the file and of each image.
inline constexpr const char* kImagePropertyFileSize = "FileSize";
inline constexpr const char* kImagePropertyPixelWidth = "PixelWidth";
inline constexpr const char* kImagePropertyPixelHeight = "PixelHeight";
inline constexpr const char* kImagePropertyDepth = "Depth";
inline constexpr const char* kImagePropertyHasAlpha = "HasAlpha";
inline constexpr const char* kImagePropertyColorModel = "ColorModel";
// Holds the EXIF number 1 to 8, not an ImageOrientation value: 3 here means Down, while
// ImageOrientation 3 is Right.
inline constexpr const char* kImagePropertyOrientation = "Orientation";
// This and the next two constants are values for the ColorModel key, not keys themselves.
inline constexpr const char* kImagePropertyColorModelRGB = "RGB";
inline constexpr const char* kImagePropertyColorModelGray = "Gray";
inline constexpr const char* kImagePropertyColorModelCMYK = "CMYK";

// The braces are part of the key. It leads to a nested dictionary, so a loop count is looked up in
// two steps, first {GIF} and then LoopCount.
inline constexpr const char* kImagePropertyGIFDictionary = "{GIF}";
inline constexpr const char* kImagePropertyGIFLoopCount = "LoopCount";
inline constexpr const char* kImagePropertyGIFDelayTime = "DelayTime";
// In the tests a delay written under DelayTime is read back under this key unchanged, 0.25 as
// 0.25.
inline constexpr const char* kImagePropertyGIFUnclampedDelayTime = "UnclampedDelayTime";
inline constexpr const char* kImagePropertyGIFHasGlobalColorMap = "HasGlobalColorMap";
inline constexpr const char* kImagePropertyGIFCanvasPixelWidth = "CanvasPixelWidth";
inline constexpr const char* kImagePropertyGIFCanvasPixelHeight = "CanvasPixelHeight";

inline constexpr const char* kImagePropertyPNGDictionary = "{PNG}";
inline constexpr const char* kImagePropertyPNGInterlaceType = "InterlaceType";

inline constexpr const char* kImagePropertyJFIFDictionary = "{JFIF}";
inline constexpr const char* kImagePropertyJFIFIsProgressive = "IsProgressive";

inline constexpr const char* kImagePropertyTIFFDictionary = "{TIFF}";
// The same text as kImagePropertyOrientation; only the enclosing {TIFF} dictionary tells the two
// apart.
inline constexpr const char* kImagePropertyTIFFOrientation = "Orientation";

}  // namespace os::graphics
