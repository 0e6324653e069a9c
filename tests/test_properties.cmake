# Read by ctest once the suites' tests are discovered (each suite's names in <target>_TESTS), to
# give tests properties by their names where one suite holds tests of more than one kind.

get_cmake_property(variables VARIABLES)
list(FILTER variables INCLUDE REGEX "_TESTS$")

# Every discovered test whose name matches `pattern` gets the properties that follow.
function(set_by_name pattern)
  foreach(list IN LISTS variables)
    foreach(test IN LISTS ${list})
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES ${ARGN})
      endif()
    endforeach()
  endforeach()
endfunction()

# Under ctest -j: a test that bounds from above the time something takes runs alone, for on a
# machine whose cores are busy with other tests the bound would be about the load, not the code.
set_by_name("^PlatformPump\\." RUN_SERIAL TRUE)

# Tests that share something of the machine take turns on it and run beside any other test:
# cmake --install and cpack write their manifest and staging folders into the build tree; the
# sound card, where there is one.
set_by_name("^(Install|InstalledStart|Package)\\." RESOURCE_LOCK build_tree)
set_by_name("^(Tone|AlarmSound)\\." RESOURCE_LOCK audio)

# The parsers and file readers (frames, gateway answers, sample files, INI, the user store, the
# alarm and history formats, the journal, update files), which the sanitizer tree runs: -L reader.
set_by_name("^(Frame|GatewayReceive|SerialReceive|MalformedAnswer|MalformedText|SrvCmd)\\."
  LABELS reader)
set_by_name("^(AnswerFits|EthClient|SampleFile|SampleReindex|DeviceSampleRecord|IniFile)\\."
  LABELS reader)
set_by_name("^(UserStore|PasswordVerifier|AlarmLog|AlarmLogModel|AlarmLogText|RecordStamp)\\."
  LABELS reader)
set_by_name("^(IntegrityEvents|JournalFile|JournalReader|CommandJournal|UpdateFile|ComConfig)\\."
  LABELS reader)
set_by_name("^(ShortCheck|SampleRecovery|SampleRecoveryPolling|SampleCrash)\\." LABELS reader)
# The notifications' queue file and their settings in Main.cfg.
set_by_name("^(Queue|NotifySettings)\\." LABELS reader)
