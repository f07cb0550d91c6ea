# The update server's build settings, checked before anything is built: the address must be HTTPS (plain HTTP
# only on the loopback) and needs the key; the key must be the Base64 form of a 32-byte Ed25519 public key, as
# scripts/sign-release.sh prints it. Also runs on its own:
#   cmake -DTB_UPDATE_URL=... -DTB_UPDATE_PUBLIC_KEY=... -P cmake/UpdateSettings.cmake
function(tb_check_update_settings url key)
  if(key)
    # 32 bytes are 43 Base64 digits and one "=", and the last digit carries only two bits of the key.
    string(REPEAT "[A-Za-z0-9+/]" 42 _digits)
    if(NOT key MATCHES "^${_digits}[AEIMQUYcgkosw048]=$")
      message(FATAL_ERROR "TB_UPDATE_PUBLIC_KEY must be the Base64 form of a 32-byte Ed25519 public key "
                          "(44 characters ending in \"=\", as scripts/sign-release.sh prints it), not \"${key}\"")
    endif()
  endif()
  if(url)
    if(NOT url MATCHES "^https://" AND NOT url MATCHES "^http://(127\\.[0-9.]+|localhost|\\[::1\\])[:/]")
      message(FATAL_ERROR "TB_UPDATE_URL must be an https:// address (plain http only on the loopback)")
    endif()
    if(NOT key)
      message(FATAL_ERROR "TB_UPDATE_URL needs TB_UPDATE_PUBLIC_KEY (see scripts/sign-release.sh)")
    endif()
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  tb_check_update_settings("${TB_UPDATE_URL}" "${TB_UPDATE_PUBLIC_KEY}")
endif()
