/* stb's decoder and encoder, compiled with the program from the headers Debian ships in
 * libstb-dev: optimised harder than the shared library (its JPEG encoder runs markedly faster at
 * -O3) and decoding into our huge-page allocator. Nothing of stb is copied here. */
#include "images/stb_memory.h"

#define STBI_MALLOC(size) duoglanceStbMalloc(size)
#define STBI_REALLOC(block, size) duoglanceStbRealloc(block, size)
#define STBI_FREE(block) duoglanceStbFree(block)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION

#include <stb_image.h>
#include <stb_image_write.h>
