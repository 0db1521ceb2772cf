# The page's service addresses as the packer's arguments. An empty site, update fallback or
# prank address follows the web domain, and an empty update address follows the site, so
# that a build for another domain needs only TOCKWHEEL_WEB_DOMAIN. The packer checks each value: anything
# but a plain https origin fails the build.
function(page_service_args out)
  set(site "${TOCKWHEEL_SITE_URL}")
  if(site STREQUAL "")
    set(site "https://${TOCKWHEEL_WEB_DOMAIN}")
  endif()
  set(update "${TOCKWHEEL_UPDATE_URL}")
  if(update STREQUAL "")
    set(update "${site}")
  endif()
  set(update_fallback "${TOCKWHEEL_UPDATE_FALLBACK_URL}")
  if(update_fallback STREQUAL "")
    set(update_fallback "https://update-fallback.${TOCKWHEEL_WEB_DOMAIN}")
  endif()
  set(prank "${TOCKWHEEL_PRANK_URL}")
  if(prank STREQUAL "")
    set(prank "https://prank.${TOCKWHEEL_WEB_DOMAIN}")
  endif()
  set(${out}
      --service "site=${site}"
      --service "update=${update}"
      --service "updateFallback=${update_fallback}"
      --service "stats=${TOCKWHEEL_STATS_URL}"
      --service "weather=${TOCKWHEEL_WEATHER_URL}"
      --service "docStore=${TOCKWHEEL_DOC_STORE_URL}"
      --service "realtime=${TOCKWHEEL_REALTIME_URL}"
      --service "prank=${prank}"
      PARENT_SCOPE)
endfunction()

# The statistics project's key as the packer's argument (one word, also when empty: then the
# page never sends statistics). The packer refuses a key that is not of the service's form.
function(page_stats_key_arg out)
  set(${out} "--stats-key=${TOCKWHEEL_STATS_KEY}" PARENT_SCOPE)
endfunction()
