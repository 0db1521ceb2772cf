# The page's service addresses as the build hands them to the packer: the empty ones are
# derived, the rest pass as given. Run with: cmake -P page_services_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/page_services.cmake)

set(SETTINGS TOCKWHEEL_WEB_DOMAIN TOCKWHEEL_SITE_URL TOCKWHEEL_UPDATE_URL TOCKWHEEL_UPDATE_FALLBACK_URL TOCKWHEEL_STATS_URL
    TOCKWHEEL_WEATHER_URL TOCKWHEEL_DOC_STORE_URL TOCKWHEEL_REALTIME_URL TOCKWHEEL_PRANK_URL)
# What every case starts from: the build's defaults.
set(DEFAULTS
    "TOCKWHEEL_WEB_DOMAIN=tockwheel.example.com" "TOCKWHEEL_SITE_URL=" "TOCKWHEEL_UPDATE_URL=" "TOCKWHEEL_UPDATE_FALLBACK_URL="
    "TOCKWHEEL_STATS_URL=https://stats.example.com" "TOCKWHEEL_WEATHER_URL=https://api.met.no"
    "TOCKWHEEL_DOC_STORE_URL=https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents"
    "TOCKWHEEL_REALTIME_URL=https://realtime.example.com" "TOCKWHEEL_PRANK_URL=")

# One case: its name, the settings it changes ("NAME=value", separated by "|"), and the
# addresses expected, in the packer's order.
function(expect name changes)
  foreach(setting IN LISTS DEFAULTS)
    string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${setting}")
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  string(REPLACE "|" ";" changes "${changes}")
  foreach(setting IN LISTS changes)
    string(REGEX MATCH "^([A-Z_]+)=(.*)$" _ "${setting}")
    if(NOT CMAKE_MATCH_1 IN_LIST SETTINGS)
      message(FATAL_ERROR "${name}: no such setting: ${setting}")
    endif()
    set(${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  endforeach()
  page_service_args(args)
  list(JOIN args " " got)
  list(JOIN ARGN " --service " want)
  set(want "--service ${want}")
  if(NOT got STREQUAL want)
    message(SEND_ERROR "${name}:\n  got  ${got}\n  want ${want}")
  endif()
endfunction()

expect(defaults ""
  site=https://tockwheel.example.com update=https://tockwheel.example.com
  updateFallback=https://update-fallback.tockwheel.example.com stats=https://stats.example.com weather=https://api.met.no "docStore=https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents"
  realtime=https://realtime.example.com prank=https://prank.tockwheel.example.com)

expect(another_domain_moves_site_update_and_prank "TOCKWHEEL_WEB_DOMAIN=clock.example.org"
  site=https://clock.example.org update=https://clock.example.org
  updateFallback=https://update-fallback.clock.example.org stats=https://stats.example.com weather=https://api.met.no "docStore=https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents"
  realtime=https://realtime.example.com prank=https://prank.clock.example.org)

expect(update_follows_a_given_site "TOCKWHEEL_SITE_URL=https://www.example.net"
  site=https://www.example.net update=https://www.example.net
  updateFallback=https://update-fallback.tockwheel.example.com stats=https://stats.example.com weather=https://api.met.no "docStore=https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents"
  realtime=https://realtime.example.com prank=https://prank.tockwheel.example.com)

expect(given_addresses_pass_unchanged
  "TOCKWHEEL_SITE_URL=https://site.example.net|TOCKWHEEL_UPDATE_URL=https://updates.example.net|TOCKWHEEL_UPDATE_FALLBACK_URL=https://updates2.example.net|TOCKWHEEL_STATS_URL=https://s.example.net|TOCKWHEEL_WEATHER_URL=https://w.example.net:8443|TOCKWHEEL_DOC_STORE_URL=https://d.example.net|TOCKWHEEL_REALTIME_URL=https://r.example.net|TOCKWHEEL_PRANK_URL=https://joke.example.net"
  site=https://site.example.net update=https://updates.example.net
  updateFallback=https://updates2.example.net stats=https://s.example.net weather=https://w.example.net:8443 docStore=https://d.example.net
  realtime=https://r.example.net prank=https://joke.example.net)

# A bad value is the packer's to refuse, so it reaches the packer as it was given.
expect(bad_values_reach_the_packer "TOCKWHEEL_STATS_URL=http://stats.example.com|TOCKWHEEL_WEATHER_URL="
  site=https://tockwheel.example.com update=https://tockwheel.example.com
  updateFallback=https://update-fallback.tockwheel.example.com stats=http://stats.example.com weather= "docStore=https://firestore.example.com/v1/projects/tockwheel/databases/(default)/documents"
  realtime=https://realtime.example.com prank=https://prank.tockwheel.example.com)

# The statistics key: one argument, empty by default (the packer then builds a page that
# never sends statistics), else as given.
set(TOCKWHEEL_STATS_KEY "")
page_stats_key_arg(key)
if(NOT key STREQUAL "--stats-key=")
  message(SEND_ERROR "stats key by default: got ${key}")
endif()
set(TOCKWHEEL_STATS_KEY "abc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH")
page_stats_key_arg(key)
if(NOT key STREQUAL "--stats-key=abc_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGH")
  message(SEND_ERROR "stats key as given: got ${key}")
endif()
