// A shared object with a small thread-local block, loaded the way a host loads
// a plug-in bundle: each thread that touches the block gets its own copy from
// the C library's heap.

thread_local long block[2];

extern "C" __attribute__ ((visibility ("default"))) long* touchThreadLocalBlock()
{
    return block;
}
