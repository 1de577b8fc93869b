# whisper.cpp, built in-tree as static libraries with a portable CPU-only configuration: x86-64
# with AVX2, FMA, F16C and BMI2 (ggml's defaults when GGML_NATIVE is off), and OpenMP.
# Provides the targets `whisper` and `parakeet`.
#
# Why portable AVX2 stays, and no AVX-512 kernels picked at run time: on an AMD EPYC (Zen 4,
# AVX-512 F/BW/VL/VNNI/BF16/VBMI) the AVX-512 kernels gain 1-4 %, inside the run-to-run spread.
# Median time relative to this build, built for this machine (GGML_NATIVE) / with run-time
# dispatch (GGML_BACKEND_DL and GGML_CPU_ALL_VARIANTS, which loaded the zen4 variant); measured
# with whisper.cpp's parakeet-cli and whisper-cli, same compiler and flags, 4 threads on pinned
# cores, 5 runs after a warm-up:
#   Parakeet v3 q8_0, 10 s speech, encoder             0.96 / 0.98
#   Parakeet v3 q8_0 emitting nothing, 10 s, encoder   0.97 / 0.97
#   the same, 60 s, encoder                            0.96 / 0.96, again 0.99 / 0.99
#   Whisper turbo q8_0, 10 s, greedy, audio_ctx 500:
#     encoder                                          0.97 / 0.97
#     decoding about 220 tokens                        0.97 / 0.97
# Picking kernels at run time would need ggml as shared libraries loaded with dlopen from beside
# the binary, and costs one more ggml-cpu compile per variant in every build (34 CPU-s, 16 s at
# -j4 for an AVX-512 one; 420 CPU-s for ggml's full x86 list), for a gain no user would notice.
if(NOT EXISTS "${PARLINO_WHISPER_SOURCE_DIR}/CMakeLists.txt")
  message(FATAL_ERROR "whisper.cpp not found at ${PARLINO_WHISPER_SOURCE_DIR}; run scripts/setup.sh")
endif()

foreach(option BUILD_SHARED_LIBS WHISPER_BUILD_TESTS WHISPER_BUILD_EXAMPLES WHISPER_BUILD_SERVER
               WHISPER_CURL WHISPER_SDL2 GGML_NATIVE GGML_CCACHE GGML_BLAS GGML_CUDA
               GGML_VULKAN GGML_METAL GGML_BACKEND_DL)
  set(${option} OFF CACHE BOOL "" FORCE)
endforeach()
# ggml's compute threads meet at a barrier after every graph node. Without OpenMP they wait there
# by spinning without end, so a single other runnable thread on their CPUs (the application's own
# interface or audio threads, a browser) stalls every node for a scheduler slice: a 10 s
# recording on 4 threads took 22-32 s instead of 1.6 s beside one busy thread. OpenMP's barrier
# spins briefly, then sleeps (1.8-2.0 s in the same case), and its threads persist from call to
# call (7-11 % faster on idle cores). (Measured with whisper.cpp's parakeet-cli.) The sanitizer
# build keeps ggml's own threads: the OpenMP runtime is not built with the sanitizers.
if(PARLINO_SANITIZE)
  set(GGML_OPENMP OFF CACHE BOOL "" FORCE)
  set(WHISPER_SANITIZE_ADDRESS ON CACHE BOOL "" FORCE)
  set(WHISPER_SANITIZE_UNDEFINED ON CACHE BOOL "" FORCE)
else()
  set(GGML_OPENMP ON CACHE BOOL "" FORCE)
endif()
set(WHISPER_ALL_WARNINGS OFF CACHE BOOL "" FORCE)

# whisper.cpp redirects its binaries into the top build folder; keep ours where CMake puts them.
add_subdirectory("${PARLINO_WHISPER_SOURCE_DIR}" whisper.cpp EXCLUDE_FROM_ALL SYSTEM)

if(PARLINO_SANITIZE)
  # Two deliberate idioms of ggml that the undefined-behaviour checks would stop every model run
  # on: it computes graph sizes by advancing a null pointer it never dereferences
  # (ggml_graph_nbytes), and calls its typed vector kernels through one generic function-pointer
  # type. Everything else stays checked.
  foreach(target ggml-base ggml-cpu)
    target_compile_options(${target} PRIVATE -fno-sanitize=pointer-overflow,function)
  endforeach()
endif()
