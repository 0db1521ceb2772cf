# The page's service addresses as the packer's arguments. An empty site or prank address
# follows the web domain, and an empty update address follows the site, so that a build
# for another domain needs only TOCKWHEEL_WEB_DOMAIN. The packer checks each value: anything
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
  set(prank "${TOCKWHEEL_PRANK_URL}")
  if(prank STREQUAL "")
    set(prank "https://prank.${TOCKWHEEL_WEB_DOMAIN}")
  endif()
  set(${out}
      --service "site=${site}"
      --service "update=${update}"
      --service "stats=${TOCKWHEEL_STATS_URL}"
      --service "weather=${TOCKWHEEL_WEATHER_URL}"
      --service "docStore=${TOCKWHEEL_DOC_STORE_URL}"
      --service "realtime=${TOCKWHEEL_REALTIME_URL}"
      --service "prank=${prank}"
      PARENT_SCOPE)
endfunction()
