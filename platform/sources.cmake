# The platform's sources, relative to this folder, in the groups that the
# native build (CMakeLists.txt here) and the browser build (cmake/web.cmake)
# put together: one list, so a new file is named once.

# The data formats and tables that the build-time tools share with the
# platform: adapters, driver files, font files and code page 437, and the one
# way the graphics layer reads its data files.
set(KLOPF_PLATFORM_FORMAT_SOURCES
  graphics/adapters.cpp
  graphics/chr_file.cpp
  graphics/data_file.cpp
  graphics/driver_file.cpp
  machine/cp437.cpp)

# What the screen shows, as pictures and text, and real-time pacing: the
# portable parts that the window module compiles in as well.
set(KLOPF_PLATFORM_PICTURE_SOURCES
  machine/palette.cpp
  rendering/framebuffer_render.cpp
  rendering/text_screen_dump.cpp
  rendering/text_screen_render.cpp
  devices/frame_pacer.cpp
  devices/real_clock.cpp
  devices/realtime_core.cpp
  devices/virtual_clock.cpp
  machine/printable_text.cpp
  devices/window/window_layout.cpp
  devices/window/window_scaling_setting.cpp)

# The rest of what every build has: the machine, the graphics surface, the
# console, the call trace and records, the device table and start-up.
set(KLOPF_PLATFORM_CORE_SOURCES
  machine/machine.cpp
  start/device_choice.cpp
  start/end_notes.cpp
  start/platform_start.cpp
  start/process_ends.cpp
  start/program_help.cpp
  machine/program_identity.cpp
  start/standard_streams.cpp
  graphics/fill_patterns.cpp
  graphics/graphics_surface.cpp
  graphics/rasterizer.cpp
  graphics/stroke_font.cpp
  console/command_line.cpp
  console/console.cpp
  console/exit_handlers.cpp
  machine/key_queue.cpp
  console/keyboard.cpp
  console/line_input.cpp
  console/random_sequence.cpp
  console/text_output.cpp
  recording/call_trace.cpp
  recording/record_file.cpp
  devices/device_list.cpp
  devices/timing_observer.cpp
  text_mirror/plain_lines.cpp
  text_mirror/speech_output.cpp
  text_mirror/spoken_words.cpp
  text_mirror/text_mirror.cpp
  text_mirror/transcript.cpp)

# The devices of a native build (the window's own module is built apart,
# in CMakeLists.txt) and the PNG files that the headless device writes.
set(KLOPF_PLATFORM_NATIVE_SOURCES
  recording/png_image.cpp
  devices/headless/headless_device.cpp
  devices/headless/headless_script.cpp
  devices/headless/script_file.cpp
  devices/template/template_device.cpp
  devices/terminal/base64_text.cpp
  devices/terminal/block_picture.cpp
  devices/terminal/iterm_picture.cpp
  devices/terminal/kitty_picture.cpp
  devices/terminal/kitty_placeholders.cpp
  devices/terminal/shown_pixels.cpp
  devices/terminal/sixel_picture.cpp
  devices/terminal/terminal_detection.cpp
  devices/terminal/terminal_device.cpp
  devices/terminal/terminal_graphics_setting.cpp
  devices/terminal/terminal_keys.cpp
  devices/terminal/terminal_layout.cpp
  devices/terminal/terminal_output.cpp
  devices/terminal/tmux_passthrough.cpp
  devices/window/window_module_loader.cpp
  devices/window/window_screenshot.cpp)

# The browser build's only device.
set(KLOPF_PLATFORM_WEB_SOURCES
  devices/web/web_device.cpp
  devices/web/web_libc_gaps.cpp
  devices/web/web_screen.cpp)
