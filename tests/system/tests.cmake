# System tests of the headless driver: the real piyorakku-sim program, run the
# way replays and scripts run it, from the build's program folder.
set(PIYO_SYSTEM_DIR ${CMAKE_CURRENT_LIST_DIR})

# A short round: every line is one JSON object with every field a frame must carry.
add_test(NAME system_sim_frames
         COMMAND ${CMAKE_COMMAND} -DSIM=$<TARGET_FILE:piyorakku-sim>
                 -DSCRIPT=${PIYO_SYSTEM_DIR}/jumps.script -DWORK=${CMAKE_CURRENT_BINARY_DIR}
                 -P ${PIYO_SYSTEM_DIR}/sim_frames.cmake)

# A bad script line is refused with the file and the line named.
add_test(NAME system_sim_bad_script
         COMMAND $<TARGET_FILE:piyorakku-sim> --script ${PIYO_SYSTEM_DIR}/bad.script)
set_tests_properties(system_sim_bad_script PROPERTIES
                     PASS_REGULAR_EXPRESSION "bad\\.script:3: unknown input 'jump'")

set_tests_properties(system_sim_frames system_sim_bad_script PROPERTIES ENVIRONMENT "${PIYO_TEST_ENV}")

# A test of the real game in a real window under a private Xvfb display: its
# script takes the build folder, exits 77 (skipped) without the X tools, and
# runs by itself, so that no other test loads the machine under its timings.
function(piyo_window_test name script timeout)
  add_test(NAME ${name} COMMAND bash ${PIYO_SYSTEM_DIR}/${script} ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} SKIP_RETURN_CODE 77 RUN_SERIAL TRUE
                       ENVIRONMENT "${PIYO_TEST_ENV}")
endfunction()

# The real game in a real window under Xvfb through one whole round (about 70 s).
piyo_window_test(system_window_round window_round.sh 150)

# The window at --scale 2: its size, its picture and where clicks land (about 15 s).
piyo_window_test(system_window_scale window_scale.sh 90)

# Bad command lines are refused with one line and status 2; --help exits 0.
add_test(NAME system_command_line
         COMMAND bash ${PIYO_SYSTEM_DIR}/command_line.sh ${CMAKE_BINARY_DIR})
set_tests_properties(system_command_line PROPERTIES ENVIRONMENT "${PIYO_TEST_ENV}")

# The real game's reset question in its own window under Xvfb: Enter and
# Escape answer No, Yes chosen by keys or a click resets the bests (about 15 s).
piyo_window_test(system_reset_question reset_question.sh 90)

# The real game closed with the reset question up, by SIGTERM, SIGINT and the
# close box, and with an error box up: it closes the normal way and leaves no
# window and no process (about 40 s).
piyo_window_test(system_question_close question_close.sh 120)

# The real game under a flood of clicks in a real window: its memory stays
# put and one SIGTERM closes it the normal way (about 60 s). Prints the frame
# rate with and without the flood.
piyo_window_test(system_input_flood input_flood.sh 120)

# The headless driver ends a long run on SIGTERM and on SIGINT, as the game does.
add_test(NAME system_sim_signals
         COMMAND bash ${PIYO_SYSTEM_DIR}/sim_signals.sh $<TARGET_FILE:piyorakku-sim> ${CMAKE_BINARY_DIR})
set_tests_properties(system_sim_signals PROPERTIES TIMEOUT 60 ENVIRONMENT "${PIYO_TEST_ENV}")

# A folder start-up cannot use is shown in an error box captioned with the
# game's title, in a real window under Xvfb and on stderr without one (a few seconds).
piyo_window_test(system_start_up_error start_up_error.sh 60)

# No display and a sound device: the game refuses to run unseen, with a clear
# message and status 1 (a few seconds).
add_test(NAME system_no_display
         COMMAND bash ${PIYO_SYSTEM_DIR}/no_display.sh ${CMAKE_BINARY_DIR})
set_tests_properties(system_no_display PROPERTIES TIMEOUT 90 ENVIRONMENT "${PIYO_TEST_ENV}")

# The signals of a closing terminal in a real window under Xvfb: SIGHUP and
# SIGQUIT close the game saving, SIGPIPE does not end it (a few seconds).
piyo_window_test(system_close_signals close_signals.sh 90)

# The display goes away (a logout) in a round and with the reset question
# open: the game closes saving, with status 0 (about 10 s).
piyo_window_test(system_display_loss display_loss.sh 90)

# The headless driver's close: a failed save gives status 1, an endless script
# is refused, SIGTERM ends a run whose output nobody reads (a few seconds).
add_test(NAME system_sim_close
         COMMAND bash ${PIYO_SYSTEM_DIR}/sim_close.sh $<TARGET_FILE:piyorakku-sim> ${CMAKE_BINARY_DIR})
set_tests_properties(system_sim_close PROPERTIES TIMEOUT 90 ENVIRONMENT "${PIYO_TEST_ENV}")

# The browser build's cut font draws the game's texts as the whole font does
# and lacks none of their glyphs (a few seconds). The poor cut, from folders
# that draw no Japanese text, shows that a missing glyph is caught.
include(${CMAKE_SOURCE_DIR}/cmake/font_cut.cmake)
piyo_cut_font(${CMAKE_CURRENT_BINARY_DIR}/font-cut/${PIYO_FONT_CUT_NAME})
piyo_cut_font(${CMAKE_CURRENT_BINARY_DIR}/font-cut/poor.ttf platform/core)
add_custom_target(font_cut_fixtures ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/font-cut/${PIYO_FONT_CUT_NAME}
                                                ${CMAKE_CURRENT_BINARY_DIR}/font-cut/poor.ttf)
add_test(NAME system_font_cut
         COMMAND bash ${PIYO_SYSTEM_DIR}/font_cut.sh $<TARGET_FILE:piyorakku-sim> ${CMAKE_BINARY_DIR} ${PIYO_FONT}
                 ${CMAKE_CURRENT_BINARY_DIR}/font-cut/${PIYO_FONT_CUT_NAME} ${CMAKE_CURRENT_BINARY_DIR}/font-cut/poor.ttf)
set_tests_properties(system_font_cut PROPERTIES TIMEOUT 120 ENVIRONMENT "${PIYO_TEST_ENV}")

# The real scores server as an operator runs it: its command line, a board and
# a ticket over HTTP on 127.0.0.1, its secret file, SIGTERM (a few seconds).
add_test(NAME system_scores_server
         COMMAND bash ${PIYO_SYSTEM_DIR}/scores_server.sh ${CMAKE_BINARY_DIR})
set_tests_properties(system_scores_server PROPERTIES TIMEOUT 60 ENVIRONMENT "${PIYO_TEST_ENV}")
