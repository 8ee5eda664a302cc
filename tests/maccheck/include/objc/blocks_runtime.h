// For the compile check only: GNUstep's headers include this when the compiler supports blocks
// (-fblocks), expecting the blocks runtime of a newer Objective-C runtime than GCC's. The two
// functions that copy a block to the heap and release it, and the macros over them, are all they
// and our files need; on a Mac <Block.h> declares them.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
void* _Block_copy(const void* block);
void _Block_release(const void* block);
#ifdef __cplusplus
}
#endif

#define Block_copy(block) ((__typeof(block))_Block_copy((const void*)(block)))
#define Block_release(block) _Block_release((const void*)(block))
