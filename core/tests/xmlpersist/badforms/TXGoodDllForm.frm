object GoodDllForm: TXForm
  Caption = 'good'
end
