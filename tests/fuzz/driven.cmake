# What each fuzz target drives: the modules whose coverage guides its
# fuzzer (tests/CMakeLists.txt), as paths from the top of the tree. A target
# added without a line here fails the fuzzing build's configure.
set(KT9_FUZZ_DRIVES_capture_location app/src/controls/imagecapture_ctrl.cpp)
set(KT9_FUZZ_DRIVES_config_file app/src/config/config.cpp app/src/config/config_ctrl.cpp)
set(KT9_FUZZ_DRIVES_config_text app/src/config/config.cpp)
set(KT9_FUZZ_DRIVES_config_v1 app/src/config/config_v1.cpp app/src/config/config.cpp app/src/config/config_ctrl.cpp)
set(KT9_FUZZ_DRIVES_event_pipe libbrenmar/src/unit/event.cpp libbrenmar/src/base/line_splitter.cpp)
set(KT9_FUZZ_DRIVES_fdt libbrenmar/src/base/fdt_tiny.cpp)
set(KT9_FUZZ_DRIVES_image_load libbrenmar/src/gui/image.cpp libbrenmar/src/codec/image_codec.cpp
    libbrenmar/src/codec/codec_engine.cpp)
set(KT9_FUZZ_DRIVES_jpeg_decoder libbrenmar/src/codec/image_codec.cpp libbrenmar/src/codec/codec_engine.cpp)
set(KT9_FUZZ_DRIVES_look_file app/src/looks/look_file.cpp)
set(KT9_FUZZ_DRIVES_look_path app/src/looks/lookstore_ctrl.cpp)
set(KT9_FUZZ_DRIVES_lut_reader app/src/looks/lut_reader.cpp)
set(KT9_FUZZ_DRIVES_profile_values app/src/config/config.cpp app/src/config/config_ctrl.cpp
    app/src/features/compctrl.cpp)
set(KT9_FUZZ_DRIVES_stored_luts_list app/src/looks/lutcopied_store_convert.cpp)
set(KT9_FUZZ_DRIVES_ti_txt libbrenmar/src/update/msp_txt_loader.cpp)
set(KT9_FUZZ_DRIVES_update_bundle kt9-updater/src/engine/update.cpp libbrenmar/src/base/fdt_tiny.cpp)
set(KT9_FUZZ_DRIVES_wav_header app/src/base/sound.cpp)

